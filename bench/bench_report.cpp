// The keyword analysis report over a 1 MiB and a 10 MiB page.
//
// The report makes several passes over the page (checks, tag stripping,
// word splitting and counting), each meant to be linear: "time_per_byte" should
// stay flat between the two sizes (ratio of the times under 12).
// Debug lines go to /dev/null so the terminal does not set the pace.
#include "uPageAnalysis.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

const char* const kCommon[] = {"the", "and", "shoes", "red", "boots", "for", "you", "sandals", "leather",
                               "caf\xC3\xA9", "\xC3\xBC" "ber", "walking", "running", "is", "a", "to"};

// Letters only: a distinct word for every number.
std::string RareWord(unsigned n)
{
    std::string w = "q";
    do {
        w += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n);
    return w;
}

std::string MakePage(std::size_t bytes)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> common(0, static_cast<int>(std::size(kCommon)) - 1);
    std::uniform_int_distribution<unsigned> rare(0, 200000);
    std::uniform_int_distribution<int> pick(0, 9);
    std::string page = "<html><head><meta name=\"keywords\" content=\"red shoes, boots, sandals\">"
                       "<title>Red Shoes</title><style type=\"text/css\">p{}</style></head><body>\n";
    page.reserve(bytes + 1024);
    while (page.size() < bytes - 64) {
        page += "<p class=\"t\">";
        for (int k = 0; k < 12; ++k) {
            page += pick(rng) < 8 ? kCommon[common(rng)] : RareWord(rare(rng));
            page += k % 5 == 4 ? ", " : " ";
        }
        page += "<a href=\"http://example.com/p\">red shoes</a> &amp; 42.</p>\n";
    }
    page += "</body></html>";
    return page;
}

void BM_AnalysisReport(benchmark::State& state)
{
    const std::string page = MakePage(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        std::vector<std::string> report;
        BuildAnalysisReport("http://example.com/", page, "red shoes", report);
        benchmark::DoNotOptimize(report.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    // Seconds per byte; printed with an SI prefix ("n" for nanoseconds).
    state.counters["time_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations()) * page.size(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalysisReport)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDERR_FILENO);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
