// The Promote section's result handler with long lists: "Get All Results"
// can bring tens of thousands of rows, and every details result updates the
// rows of its URL. The time per record must not grow with the list.
//
// The records are built here and posted as the workers post them, with
// tokens of slots held busy by workers that only wait, so no details worker
// starts and nothing goes to the network.
#include "Latch.h"
#include "myListView.h"
#include "uApplication.h"
#include "uBrowser.h"
#include "uFormPromote.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <unistd.h>

namespace {


struct TTimes {
    double foundUs = 0;
    double detailsUs = 0;
};
std::map<int, TTimes> g_times;

TformPromote* g_form = nullptr;
auto g_latch = std::make_shared<TLatch>();

std::string SiteUrl(int i)
{
    return "http://www.site" + std::to_string(i) + ".example.com/add-url.html";
}

// Handles everything posted so far, the deferred scroll and the painting.
void Drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double PostAndHandle(int n, const std::function<std::unique_ptr<TWorkerEvent>(int i)>& make)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i)
        QCoreApplication::postEvent(g_form, make(i).release());
    Drain();
    return static_cast<double>(clock.nsecsElapsed()) / 1000.0 / n;
}

void BM_ResultHandler(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const TWorkerToken search = g_form->WorkerSlots[FormsSearchSlot].thread_id;
    const TWorkerToken details = g_form->WorkerSlots[FormsDetailsFirst].thread_id;
    // Details come back in the order the workers finish, not the list's.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));

    TTimes times;
    for (auto _ : state) {
        g_form->lvLinks->clear();
        {
            std::lock_guard<std::mutex> hold(g_form->Jobs->WorkerLock);
            g_form->Jobs->FormsQueue.clear();
        }
        Drain();
        times.foundUs = PostAndHandle(n, [&](int i) {
            auto r = std::make_unique<TFoundRecord>();
            r->thread_id = search;
            r->site = "http://www.site" + std::to_string(i) + ".example.com ";
            r->url = SiteUrl(i) + " ";
            r->title = "Add your site " + std::to_string(i);
            return std::make_unique<TWorkerEvent>(wcLinkFound, search, std::move(r));
        });
        times.detailsUs = PostAndHandle(n, [&](int i) {
            auto r = std::make_unique<TDetailsRecord>();
            r->thread_id = details;
            r->str1 = "4";
            r->str2 = SiteUrl(order[static_cast<size_t>(i)]);
            r->str3 = "A directory that takes submissions";
            return std::make_unique<TWorkerEvent>(wcLinkDetails, details, std::move(r));
        });
        state.SetIterationTime((times.foundUs + times.detailsUs) * n / 1e6);
    }
    if (g_form->lvLinks->ItemCount() != n ||
        TMyListview::ItemText(g_form->lvLinks->Item(n - 1), 5) != "A directory that takes submissions")
        state.SkipWithError("the handler did not take in every record");
    state.counters["found_us_per_record"] = times.foundUs;
    state.counters["details_us_per_record"] = times.detailsUs;
    g_times[n] = times;
}
BENCHMARK(BM_ResultHandler)->Arg(5000)->Arg(40000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitHttp();
    InitEmbeddedBrowser();
    TApplication app(argc, argv);

    // The form reads the engines table when its tab shows: a scratch copy.
    const std::string db = (std::filesystem::temp_directory_path() /
                            ("bench_promote_" + std::to_string(::getpid()) + ".mdb")).string();
    std::filesystem::copy_file(SEOMV_SHIPPED_DB, db, std::filesystem::copy_options::overwrite_existing);
    SetDatabaseFileNameOverride(db);

    auto* main = new TMain;
    main->Timer->stop();
    g_form = new TformPromote;
    main->DockSection(g_form);
    main->show();
    g_form->pagePromote->setCurrentWidget(g_form->tabFindWebsites);
    // The search slot and every details slot held busy by workers that only wait.
    g_form->WorkerSlots.StartWorkers(FormsSearchSlot, FormsDetailsLast, g_form->Jobs->Channel,
                                     [latch = g_latch](TWorkerToken) { latch->Wait(); });
    Drain();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_times.count(5000) && g_times.count(40000)) {
        const TTimes& small = g_times[5000];
        const TTimes& large = g_times[40000];
        std::printf("per record, 5000 -> 40000 rows: found %.1f -> %.1f us (ratio %.2f), details %.1f -> %.1f us "
                    "(ratio %.2f)\n",
                    small.foundUs, large.foundUs, large.foundUs / small.foundUs, small.detailsUs, large.detailsUs,
                    large.detailsUs / small.detailsUs);
    }

    g_latch->Open();
    QElapsedTimer clock;
    clock.start();
    while (g_form->WorkerSlots.AnyActive() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    delete g_form;
    delete main;
    SetDatabaseFileNameOverride("");
    std::filesystem::remove(db);
    return 0;
}
