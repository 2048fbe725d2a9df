// Result-page parsers on large pages: the time per byte must stay flat from
// 1 MiB to 10 MiB (walking by position, never cutting from the front).
#include "uFindBacklinks.h"
#include "uResultParsers.h"
#include "FastStringFuncs.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {
// Repeats the block until the page reaches bytes, writing the block's index for each "N", e.g.
// block 5 gives "site5" and "Site 5"; the page overshoots by under one block plus the closing
// tags.
std::string Page(size_t bytes, const std::string& block)
{
    std::string page = "<html><head><title>results</title></head><body>\n";
    for (int i = 0; page.size() < bytes; ++i) {
        std::string b = block;
        size_t at;
        // The loop ends because the digits written in never contain "N".
        while ((at = b.find("N")) != std::string::npos)
            b.replace(at, 1, std::to_string(i));
        page += b;
    }
    return page + "</body></html>";
}

void SetBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ResultBlocks(benchmark::State& state)
{
    // The argument is in MiB: 1 << 20 = 1,048,576 bytes, so 10 gives 10,485,760.
    const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    const std::string page = Page(bytes, "<li><h3><a href=\"http://siteN.example.org/page.html\" onmousedown=\"x\">Site N "
                                         "title</a></h3><p>Some snippet text of the result number N.</p></li>\n");
    for (auto _ : state) {
        std::vector<std::string> list;
        // The lambda takes each block's href, the text between href=" and " onmousedown.
        int n = ParseResultBlocks(page, "<h3><a href=\"", "</h3>",
                                  [](const std::string& b) { return TextBetween(b, "href=\"", "\" onmousedown"); },
                                  list);
        benchmark::DoNotOptimize(n);
    }
    // The page's real size is used, so bytes per second compare directly between the 1 MiB and 10
    // MiB cases.
    SetBytes(state, page.size());
}
BENCHMARK(BM_ResultBlocks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_BacklinksTdInfo(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    const std::string page = Page(bytes, "<tr><td class=\"info\"><a href=\"http://siteN.example.org/links.html\">Links of "
                                         "site N</a><br/>snippet N</td></tr>\n");
    for (auto _ : state) {
        std::vector<std::string> list;
        int n = ParseBacklinksTdInfoPage(page, list);
        benchmark::DoNotOptimize(n);
    }
    SetBytes(state, page.size());
}
BENCHMARK(BM_BacklinksTdInfo)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
}
