// The position-tracking tab's reads on a project with a year of daily checks:
// the keyword list of the project and the history of one keyword. The time
// must grow with the keywords, not with the square of the history rows.
#include "GrowthRatio.h"
#include "KeywordHistoryDatabase.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uTrackKeywords.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
using KeywordHistoryDb::kDays;
using KeywordHistoryDb::kProfile;

fs::path Folder()
{
    return fs::temp_directory_path() / ("seomv-bench-keywords-" + std::to_string(::getpid()));
}

const std::string& Database(int keywords)
{
    return KeywordHistoryDb::Database(Folder(), keywords);
}

// What selecting a keyword after showing the tab costs: the list, then the
// history of the keyword in the middle of it.
size_t ShowTab(int keywords)
{
    ReleaseDatabaseConnections();
    SetDatabaseFileNameOverride(Database(keywords));
    TKeyList list;
    LoadKeywords(kProfile, list);
    std::vector<TPositionRecord> rows;
    LoadPositionHistory(list[list.size() / 2]->ID, rows);
    if (rows.size() != 3u * kDays)
        throw std::runtime_error("unexpected history size");
    return list.size() + rows.size();
}

double Ms(int keywords)
{
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ShowTab(keywords));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_KeywordListAndHistory(benchmark::State& state)
{
    int keywords = static_cast<int>(state.range(0));
    Database(keywords);
    for (auto _ : state)
        benchmark::DoNotOptimize(ShowTab(keywords));
    state.counters["history_rows"] = static_cast<double>(keywords) * 3 * kDays;
}
BENCHMARK(BM_KeywordListAndHistory)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Time at 500 keywords over time at 100 (5x the rows).
void BM_GrowthRatio(benchmark::State& state)
{
    Database(100);
    Database(500);
    MeasureGrowthRatio(state, 100, 500, Ms);
}
BENCHMARK(BM_GrowthRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseDatabaseConnections();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return 0;
}
