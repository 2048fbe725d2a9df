// Search and replace over a 16 MiB page built in memory.
//
// PosNoCaseFrom runs against glibc's strcasestr on the same NUL-terminated
// data inside every iteration (alternating which goes first); the counter
// "speedup" is strcasestr time / PosNoCaseFrom time. ReplaceFast decodes every
// "&amp;" of the page and reports its throughput.
#include "FastStrings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>

namespace {

// 16 MiB. Page stops adding blocks once it is within 512 bytes of this size.
constexpr std::size_t kPageSize = 16u << 20;

const char* const kWords[] = {"search", "engine", "optimization", "links", "partner", "directory", "Keyword",
                              "ranking", "Page", "site", "content", "marketing", "web", "traffic", "Google",
                              "backlink", "anchor", "text", "meta", "description"};

// Blocks of ordinary markup: links, entities and running text in mixed case.
const std::string& Page()
{
    // Built once on the first call and shared by every benchmark. The fixed seed gives the same
    // content on every run.
    static const std::string page = [] {
        std::mt19937 rng(4242);
        std::uniform_int_distribution<int> word(0, static_cast<int>(std::size(kWords)) - 1);
        std::string s;
        s.reserve(kPageSize + 4096);
        int n = 0;
        while (s.size() < kPageSize - 512) {
            s += "<div class=\"item\"><a href=\"http://www.site";
            // Hosts repeat every 9973 blocks, while the page number in each URL stays distinct.
            s += std::to_string(n % 9973);
            s += ".com/page";
            s += std::to_string(n);
            s += ".html\">";
            s += kWords[word(rng)];
            // Every block holds exactly one "&amp;", so ReplaceAmp's removed_bytes comes to four
            // bytes per block.
            s += " &amp; ";
            s += kWords[word(rng)];
            s += "</a>&nbsp;";
            for (int i = 0; i < 12; ++i) {
                s += kWords[word(rng)];
                s += ' ';
            }
            s += "</div>\n";
            ++n;
        }
        return s;
    }();
    return page;
}

// The page with a link to the searched URL close to its end.
const std::string& PageWithLinkNearEnd()
{
    static const std::string page = [] {
        std::string s = Page();
        // Inserted 300 bytes before the end, in mixed and upper case. The lower-case pattern
        // matches it only in a case-insensitive search.
        s.insert(s.size() - 300, "<a href=\"HTTP://WWW.Partner-Example.org/links.html\">partner</a>");
        return s;
    }();
    return page;
}

void CompareWithStrcasestr(benchmark::State& state, const std::string& page, const std::string& pattern)
{
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    bool oursFirst = true;
    std::ptrdiff_t expected = -1;
    for (auto _ : state) {
        std::ptrdiff_t pos = 0;
        const char* hit = nullptr;
        for (int pass = 0; pass < 2; ++pass) {
            const auto t0 = Clock::now();
            // oursFirst flips each iteration, so each search runs first in half of the iterations.
            if ((pass == 0) == oursFirst) {
                pos = PosNoCaseFrom(page, pattern, static_cast<std::ptrdiff_t>(page.size()),
                                    static_cast<std::ptrdiff_t>(pattern.size()), 1);
                benchmark::DoNotOptimize(pos);
                ours += std::chrono::duration<double>(Clock::now() - t0).count();
            } else {
                hit = strcasestr(page.c_str(), pattern.c_str());
                benchmark::DoNotOptimize(hit);
                theirs += std::chrono::duration<double>(Clock::now() - t0).count();
            }
        }
        oursFirst = !oursFirst;
        // Converts strcasestr's pointer to the 1-based position that the check expects from
        // PosNoCaseFrom, with 0 for no match. A hit at the first byte gives 1.
        const std::ptrdiff_t theirPos = hit ? hit - page.c_str() + 1 : 0;
        if (pos != theirPos) {
            state.SkipWithError("PosNoCaseFrom and strcasestr disagree");
            break;
        }
        expected = pos;
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0) {
        state.counters["PosNoCaseFrom_ms"] = ours / n * 1e3;
        state.counters["strcasestr_ms"] = theirs / n * 1e3;
        state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
        // Throughput counts the whole page size on every iteration, whether or not a match stopped
        // the search early.
        state.counters["PosNoCaseFrom_GBps"] = ours > 0 ? static_cast<double>(page.size()) * n / ours / 1e9 : 0;
        // The last position both searches agreed on: 0 when absent, or -1 if no iteration passed
        // the check.
        state.counters["found_at"] = static_cast<double>(expected);
    }
}

void BM_PosNoCaseFrom_UrlAbsent(benchmark::State& state)
{
    CompareWithStrcasestr(state, Page(), "http://www.partner-example.org/links.html");
}

void BM_PosNoCaseFrom_UrlNearEnd(benchmark::State& state)
{
    CompareWithStrcasestr(state, PageWithLinkNearEnd(), "http://www.partner-example.org/links.html");
}

void BM_PosNoCaseFrom_ShortAbsent(benchmark::State& state)
{
    // Page never contains "</body>", so this short pattern makes both searches read to the end.
    CompareWithStrcasestr(state, Page(), "</body>");
}

void ReplaceAmp(benchmark::State& state, bool caseSensitive)
{
    const std::string& page = Page();
    std::size_t outSize = 0;
    for (auto _ : state) {
        // Page holds only the lower-case entity, so both modes should make the same replacements.
        std::string out = ReplaceFast(page, "&amp;", "&", caseSensitive);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    // Each "&amp;" turned into "&" removes four bytes.
    state.counters["removed_bytes"] = static_cast<double>(page.size() - outSize);
}

void BM_ReplaceFast_Amp_NoCase(benchmark::State& state) { ReplaceAmp(state, false); }
void BM_ReplaceFast_Amp_CaseSensitive(benchmark::State& state) { ReplaceAmp(state, true); }

}  // namespace

BENCHMARK(BM_PosNoCaseFrom_UrlAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosNoCaseFrom_UrlNearEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosNoCaseFrom_ShortAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceFast_Amp_NoCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceFast_Amp_CaseSensitive)->Unit(benchmark::kMillisecond);
