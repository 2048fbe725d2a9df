// The link extraction against a bare JIT scan of the same pattern over the
// same page: what the routine adds on top of the regular expression.
#include "uHelperText.h"
#include "uLinkExtract.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <chrono>
#include <pcre2.h>
#include <string>
#include <vector>

namespace {
// About 10 MiB with 30,000 links, a third of them repeated, some dropped as images.
const std::string& Page()
{
    static const std::string page = [] {
        std::string p;
        p.reserve(11 << 20);
        const std::string filler(260, 'x');
        for (int i = 0; i < 30000; ++i) {
            int site = i % 20000;
            const char* tail = i % 7 == 0 ? "/logo.png" : i % 3 == 0 ? "/" : "/page.html";
            p += "<p>" + filler + " <a href=\"http://www.site" + std::to_string(site) + ".example.org/dir" + tail +
                 "\">Site " + std::to_string(site) + "</a> " + filler + "</p>\n";
        }
        return p;
    }();
    return page;
}

size_t BareScan(const std::string& page)
{
    int error;
    PCRE2_SIZE offset;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(LinkPattern), PCRE2_ZERO_TERMINATED, 0, &error,
                                     &offset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack* stack = pcre2_jit_stack_create(64 * 1024, 64 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(context, nullptr, stack);
    size_t matches = 0;
    PCRE2_SIZE start = 0;
    while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(page.data()), page.size(), start, 0, data, context) >= 0) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
        ++matches;
    }
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return matches;
}

void BM_ExtractExternalLinks(benchmark::State& state)
{
    const std::string& page = Page();
    double routine = 0, bare = 0;
    size_t links = 0, matches = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::string> list;
        ExtractExternalLinks(page, "http://www.mysite.example.com/", list);
        auto t1 = std::chrono::steady_clock::now();
        matches = BareScan(page);
        auto t2 = std::chrono::steady_clock::now();
        links = list.size();
        routine += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(list);
    }
    state.counters["links"] = static_cast<double>(links);
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["routine_ms"] = routine * 1000 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = routine / bare;
}
BENCHMARK(BM_ExtractExternalLinks)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The anchor texts of an import page's links, all in one walk, for pages of
// growing size: the time per link should stay flat (one search per link grew
// with the page and took most of an hour at 30 MiB).
void BM_AnchorTextsOfAllLinks(benchmark::State& state)
{
    std::string page;
    std::vector<std::string> links;
    for (int i = 0; page.size() < static_cast<size_t>(state.range(0)) << 20; ++i) {
        const std::string url = "http://site" + std::to_string(i) + ".example.net/page.html";
        page += "<a href=\"" + url + "\">Site " + std::to_string(i) + "</a><br>\n";
        links.push_back(url);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(GetAnchorTexts(page, links));
    state.counters["links"] = static_cast<double>(links.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_AnchorTextsOfAllLinks)->Arg(1)->Arg(4)->Arg(30)->Unit(benchmark::kMillisecond);
}
