// HttpGet against the least a libcurl download can do (a new easy handle per
// page, body appended to a string), on 100 KiB pages from the loopback
// server. Both sides pay the same server and connection costs, so the ratio
// shows what the block handling, the time-out loop and the checks add.
#include "uHttp.h"

#include "LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>

namespace {

constexpr int Pages = 2000;
constexpr std::size_t PageBytes = 100 * 1024;
constexpr int Block = 100; // pages per turn when the two sides alternate

std::string PageBody()
{
    std::string s(PageBytes, ' ');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 53) % 26);
    return s;
}

TLoopbackHttpServer& Server()
{
    static TLoopbackHttpServer server;
    static const bool ready = [] {
        InitHttp();
        server.On("/page", TLoopbackResponse::Ok(PageBody()));
        return true;
    }();
    (void)ready;
    return server;
}

size_t AppendBody(char* data, size_t, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, count);
    return count;
}

std::string BareGet(const std::string& url)
{
    std::string body;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, HttpUserAgent);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    return body;
}

void CheckPage(benchmark::State& state, const std::string& page)
{
    if (page.size() != PageBytes)
        state.SkipWithError("short page");
}

void BM_HttpGet(benchmark::State& state)
{
    const std::string url = Server().Url("/page");
    for (auto _ : state) {
        const std::string page = HttpGet(url);
        CheckPage(state, page);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageBytes));
    Server().ClearRequests();
}
BENCHMARK(BM_HttpGet)->Unit(benchmark::kMicrosecond);

void BM_BareCurl(benchmark::State& state)
{
    const std::string url = Server().Url("/page");
    for (auto _ : state) {
        const std::string page = BareGet(url);
        CheckPage(state, page);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PageBytes));
    Server().ClearRequests();
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMicrosecond);

// 2,000 pages each way, alternating in turns of 100 so that drift of the
// machine falls on both sides alike. Reported time is HttpGet's; the
// counters give the bare loop's time and the ratio.
void BM_HttpGetVsBareCurl2000(benchmark::State& state)
{
    using TClock = std::chrono::steady_clock;
    const std::string url = Server().Url("/page");
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        TClock::duration ours {}, bare {};
        for (int done = 0; done < Pages; done += Block) {
            auto t0 = TClock::now();
            for (int i = 0; i < Block; ++i)
                CheckPage(state, HttpGet(url));
            auto t1 = TClock::now();
            for (int i = 0; i < Block; ++i)
                CheckPage(state, BareGet(url));
            auto t2 = TClock::now();
            ours += t1 - t0;
            bare += t2 - t1;
            Server().ClearRequests();
        }
        const double oursS = std::chrono::duration<double>(ours).count();
        state.SetIterationTime(oursS);
        oursTotal += oursS;
        bareTotal += std::chrono::duration<double>(bare).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["HttpGet_ms"] = oursTotal * 1000 / runs;
    state.counters["bare_ms"] = bareTotal * 1000 / runs;
    state.counters["ratio"] = oursTotal / bareTotal;
}
BENCHMARK(BM_HttpGetVsBareCurl2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
