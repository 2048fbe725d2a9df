// The position-tracking tab's reads on a project with a year of daily checks:
// the keyword list of the project and the history of one keyword. The time
// must grow with the keywords, not with the square of the history rows.
#include "uDatabase.h"
#include "uHelper.h"
#include "uTrackKeywords.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr int kProfile = 1;
constexpr int kDays = 365;
const char* const kEngines[] = {"Google", "Yahoo", "MSN"};

void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// A copy of the shipped file with `keywords` tracked keywords (and a few of
// another project), checked once a day for a year: history rows are written
// day by day, so one keyword's rows lie spread over the whole table.
std::string BuildDatabase(int keywords)
{
    fs::path folder = fs::temp_directory_path() / ("seomv-bench-keywords-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path file = folder / ("seomv-" + std::to_string(keywords) + ".mdb");
    fs::copy_file(SEOMV_SHIPPED_DB, file, fs::copy_options::overwrite_existing);

    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* key = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO keywords (profile_id, keyword, url) VALUES (?1, ?2, ?3)", -1, &key,
                             nullptr),
          db, "prepare");
    std::vector<int64_t> ids;
    for (int i = 0; i < keywords + 20; ++i) {
        int profile = i < keywords ? kProfile : 2;
        std::string phrase = "tracked keyword phrase " + std::to_string(i);
        std::string url = "http://www.example" + std::to_string(i % 7) + ".com/page" + std::to_string(i) + ".html";
        sqlite3_bind_int(key, 1, profile);
        sqlite3_bind_text(key, 2, phrase.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(key, 3, url.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(key), db, "insert keyword");
        sqlite3_reset(key);
        ids.push_back(sqlite3_last_insert_rowid(db));
    }
    sqlite3_finalize(key);

    sqlite3_stmt* row = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO keyword_data (keyword_id, engine_name, date, position, backlinks) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)",
                             -1, &row, nullptr),
          db, "prepare");
    TDateTime start = TDateTime::Encode(2025, 1, 1, 9, 30);
    for (int day = 0; day < kDays; ++day) {
        for (int k = 0; k < keywords; ++k) {
            for (int e = 0; e < 3; ++e) {
                sqlite3_bind_int64(row, 1, ids[static_cast<size_t>(k)]);
                sqlite3_bind_text(row, 2, kEngines[e], -1, SQLITE_STATIC);
                sqlite3_bind_int64(row, 3, start.msecs + day * 86400000LL + k * 1000LL);
                sqlite3_bind_int(row, 4, (k + day + e) % 101);
                sqlite3_bind_int(row, 5, k * 10 + day);
                Check(sqlite3_step(row), db, "insert history");
                sqlite3_reset(row);
            }
        }
    }
    sqlite3_finalize(row);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close_v2(db);
    return file.string();
}

const std::string& Database(int keywords)
{
    static std::map<int, std::string> built;
    auto it = built.find(keywords);
    if (it == built.end())
        it = built.emplace(keywords, BuildDatabase(keywords)).first;
    return it->second;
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

double Seconds(int keywords)
{
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ShowTab(keywords));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

// Both sizes in every iteration, the order alternating: time at 500 keywords
// over time at 100 (5x the rows).
void BM_GrowthRatio(benchmark::State& state)
{
    Database(100);
    Database(500);
    double small = 0, large = 0;
    bool smallFirst = true;
    for (auto _ : state) {
        if (smallFirst) {
            small += Seconds(100);
            large += Seconds(500);
        } else {
            large += Seconds(500);
            small += Seconds(100);
        }
        smallFirst = !smallFirst;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["ms_100"] = small * 1000 / n;
    state.counters["ms_500"] = large * 1000 / n;
    state.counters["ratio"] = large / small;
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
    fs::remove_all(fs::temp_directory_path() / ("seomv-bench-keywords-" + std::to_string(::getpid())), ignored);
    return 0;
}
