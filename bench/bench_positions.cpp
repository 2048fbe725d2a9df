// The position-tracking tab on a project with a year of daily checks: the
// keyword list loaded into the tab, then one keyword's history shown in the
// history list. 500 keywords hold five times the history rows of 100; the
// time must grow with the rows at most, never with their square.
#include "GrowthRatio.h"
#include "KeywordHistoryDatabase.h"
#include "myListView.h"
#include "uApplication.h"
#include "uBrowser.h"
#include "uDatabase.h"
#include "uFormAnalyze.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uMain.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using KeywordHistoryDb::kDays;
using KeywordHistoryDb::kProfile;

TformAnalyze* g_form = nullptr;

fs::path Folder()
{
    return fs::temp_directory_path() / ("seomv-bench-positions-" + std::to_string(::getpid()));
}

const std::string& Database(int keywords)
{
    return KeywordHistoryDb::Database(Folder(), keywords);
}

void Drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct TTimes {
    double listMs = 0;
    double historyMs = 0;
};

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The tab shown for the first time in a run on that project, then the keyword
// in the middle of the list selected.
TTimes ShowTabAndHistory(int keywords)
{
    ReleaseDatabaseConnections();
    SetDatabaseFileNameOverride(Database(keywords));
    ClearKeywordList(g_form->TrackedKeywords);
    g_form->TrackedKeywordsLoaded = false;
    g_form->lvTrackKeywords->clear();
    g_form->lvTrackResults->clear();
    Drain();

    TTimes times;
    auto t0 = std::chrono::steady_clock::now();
    g_form->tabTrackSearchEngineShow();
    Drain();
    times.listMs = MsSince(t0);

    t0 = std::chrono::steady_clock::now();
    g_form->lvTrackKeywords->setCurrentItem(g_form->lvTrackKeywords->Item(keywords / 2));
    Drain();
    times.historyMs = MsSince(t0);

    if (g_form->lvTrackKeywords->ItemCount() != keywords || g_form->lvTrackResults->ItemCount() != 3 * kDays)
        throw std::runtime_error("the tab did not show the whole list and history");
    return times;
}

std::map<int, TTimes> g_best;

void BM_KeywordListThenHistory(benchmark::State& state)
{
    const int keywords = static_cast<int>(state.range(0));
    Database(keywords);
    TTimes best{1e300, 1e300};
    for (auto _ : state) {
        const TTimes t = ShowTabAndHistory(keywords);
        best.listMs = std::min(best.listMs, t.listMs);
        best.historyMs = std::min(best.historyMs, t.historyMs);
        state.SetIterationTime((t.listMs + t.historyMs) / 1000.0);
    }
    state.counters["list_ms"] = best.listMs;
    state.counters["history_ms"] = best.historyMs;
    state.counters["history_rows"] = static_cast<double>(keywords) * 3 * kDays;
    g_best[keywords] = best;
}
BENCHMARK(BM_KeywordListThenHistory)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Time at 500 keywords over time at 100.
void BM_GrowthRatio(benchmark::State& state)
{
    Database(100);
    Database(500);
    MeasureGrowthRatio(
        state, 100, 500,
        [](int keywords) {
            const TTimes t = ShowTabAndHistory(keywords);
            return t.listMs + t.historyMs;
        },
        /*manualTime=*/true);
}
BENCHMARK(BM_GrowthRatio)->UseManualTime()->Iterations(20);

// Remove Selected with one keyword ticked: its row and its year of history
// go, out of a table holding every keyword's year.
void BM_RemoveOneKeyword(benchmark::State& state)
{
    const int keywords = static_cast<int>(state.range(0));
    const fs::path copy = Folder() / "remove.mdb";
    for (auto _ : state) {
        ReleaseDatabaseConnections();
        fs::copy_file(Database(keywords), copy, fs::copy_options::overwrite_existing);
        SetDatabaseFileNameOverride(copy.string());
        ClearKeywordList(g_form->TrackedKeywords);
        g_form->TrackedKeywordsLoaded = false;
        g_form->lvTrackKeywords->clear();
        g_form->tabTrackSearchEngineShow();
        TMyListview::SetChecked(g_form->lvTrackKeywords->Item(keywords / 2), true);
        Drain();
        const auto t0 = std::chrono::steady_clock::now();
        g_form->btnRemoveKeywordClick();
        Drain();
        state.SetIterationTime(MsSince(t0) / 1000.0);
        if (g_form->lvTrackKeywords->ItemCount() != keywords - 1)
            state.SkipWithError("the keyword was not removed");
    }
    ReleaseDatabaseConnections();
    fs::remove(copy);
}
BENCHMARK(BM_RemoveOneKeyword)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitHttp();
    InitEmbeddedBrowser();
    TApplication app(argc, argv);

    auto* main = new TMain;
    main->Timer->stop();
    main->ProfileID = kProfile;
    g_form = new TformAnalyze;
    main->DockSection(g_form);
    main->show();
    // Built before the tab shows, so the first showing finds the project.
    SetDatabaseFileNameOverride(Database(100));
    g_form->pageAnalyze->setCurrentWidget(g_form->tabTrackSearchEngine);
    Drain();

    int rc = 0;
    try {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (g_best.count(100) && g_best.count(500)) {
            const TTimes& s = g_best[100];
            const TTimes& l = g_best[500];
            std::printf("best of each, 100 -> 500 keywords: list %.1f -> %.1f ms, history %.1f -> %.1f ms, "
                        "both %.1f -> %.1f ms (ratio %.2f)\n",
                        s.listMs, l.listMs, s.historyMs, l.historyMs, s.listMs + s.historyMs,
                        l.listMs + l.historyMs, (l.listMs + l.historyMs) / (s.listMs + s.historyMs));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }

    delete g_form;
    delete main;
    SetDatabaseFileNameOverride("");
    ReleaseDatabaseConnections();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return rc;
}
