// Exporting one large project into a fresh file: links spread over a
// category tree, and a year of daily positions for each tracked keyword.
// Rows per second at two sizes; the larger size must not fall far behind.
#include "uDatabase.h"
#include "uExportHelper.h"
#include "uHelper.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDays = 365;

// Throws with the statement and SQLite's message, using "?" when SQLite gives no message; the
// error buffer is freed first.
void Exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(sql + ": " + msg);
    }
}

// A live database holding a small project and the large one ("Big").
std::string MakeLiveDatabase(const std::string& folder, int links, int keywords)
{
    const std::string path = folder + "/seomv.mdb";
    fs::copy_file(SEOMV_SHIPPED_DB, path, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "BEGIN");
    // Both profiles are inserted in one statement, so the last row ID read below belongs to Big.
    Exec(db, "INSERT INTO profiles (profile_name) VALUES ('Small'), ('Big')");
    // IDs as the inserts gave them: the shipped file's counters are its own.
    const int big = static_cast<int>(sqlite3_last_insert_rowid(db));
    // 10 roots with 9 children each: 100 categories.
    std::vector<int64_t> categories;
    for (int r = 0; r < 10; ++r) {
        Exec(db, "INSERT INTO link_categories (profile_id, category_name, category_parent) VALUES (" +
                     std::to_string(big) + ", 'Root " + std::to_string(r) + "', 0)");
        // Each child records the row ID of its root as its parent.
        categories.push_back(sqlite3_last_insert_rowid(db));
        const std::string root = std::to_string(categories.back());
        for (int c = 0; c < 9; ++c) {
            Exec(db, "INSERT INTO link_categories (profile_id, category_name, category_parent) VALUES (" +
                         std::to_string(big) + ", 'Child " + std::to_string(c) + "', " + root + ")");
            categories.push_back(sqlite3_last_insert_rowid(db));
        }
    }
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO link_outgoing (profile_id, link_status, link_type, outgoing_url, link_category, "
                       "anchor, description, reciprocal_url, contact_email, page_rank, meta_description, "
                       "meta_keywords, date_added, date_removed, date_reminder, date_renewal) VALUES (?1, 0, 1, ?2, "
                       "?3, 'Anchor text', 'A description of the linked site', 'http://www.example.com/links.html', "
                       "'webmaster@example.com', 4, 'Meta description', 'meta, keywords', 45000000000, NULL, NULL, "
                       "NULL)",
                       -1, &link, nullptr);
    for (int i = 0; i < links; ++i) {
        sqlite3_bind_int(link, 1, big);
        const std::string url = "http://www.site" + std::to_string(i) + ".example.com/";
        sqlite3_bind_text(link, 2, url.c_str(), -1, SQLITE_TRANSIENT);
        // Links are spread over the categories in turn: link 0 goes to the first root, link 1 to
        // its first child, and link 100 comes back to the first root.
        sqlite3_bind_int64(link, 3, categories[static_cast<size_t>(i) % categories.size()]);
        sqlite3_step(link);
        sqlite3_reset(link);
    }
    sqlite3_finalize(link);
    sqlite3_stmt* history = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO keyword_data (keyword_id, engine_name, date, position, backlinks) "
                       "VALUES (?1, 'Google', ?2, ?3, 120)",
                       -1, &history, nullptr);
    // Each keyword gets one Google row per day, spaced 86400000 ms apart.
    for (int k = 0; k < keywords; ++k) {
        Exec(db, "INSERT INTO keywords (profile_id, keyword, url) VALUES (" + std::to_string(big) + ", 'keyword " +
                     std::to_string(k) + "', 'http://www.example.com/')");
        const int64_t id = sqlite3_last_insert_rowid(db);
        for (int d = 0; d < kDays; ++d) {
            sqlite3_bind_int64(history, 1, id);
            sqlite3_bind_int64(history, 2, 45000000000LL + d * 86400000LL);
            // Positions cycle through 1 to 100. Example: d=14 and k=3 give 1 + 101 % 100 = 2.
            sqlite3_bind_int(history, 3, 1 + (d * 7 + k) % 100);
            sqlite3_step(history);
            sqlite3_reset(history);
        }
    }
    sqlite3_finalize(history);
    for (int s = 0; s < 20; ++s)
        Exec(db, "INSERT INTO settings (profile_id, setting_name, setting_value) VALUES (" + std::to_string(big) +
                     ", 'setting" + std::to_string(s) + "', 'value')");
    // All inserts share one transaction opened by the BEGIN above.
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return path;
}

// Arguments: links, keywords (each with a year of history).
void BM_ExportProject(benchmark::State& state)
{
    const int links = static_cast<int>(state.range(0));
    const int keywords = static_cast<int>(state.range(1));
    // mkdtemp replaces the X's in place and creates the folder, so pattern then holds the folder's
    // path.
    char pattern[] = "/tmp/seomv-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string folder = pattern;
    // Points the program's database access at the live file built for this size.
    SetDatabaseFileNameOverride(MakeLiveDatabase(folder, links, keywords));
    const std::string target = folder + "/export.mdb";
    for (auto _ : state) {
        // Untimed setup: connections are released and the old export is deleted, so each timed
        // export writes a fresh file.
        state.PauseTiming();
        ReleaseDatabaseConnections();
        fs::remove(target);
        state.ResumeTiming();
        // Only the large profile is exported; a refusal or a missing profile ends the benchmark
        // with an error.
        auto result = ExportProjects(target, {"Big"});
        if (!result.refused.empty() || !result.notFound.empty()) {
            state.SkipWithError("export refused");
            break;
        }
    }
    // Rows written to the export: links, categories, keywords, their history, settings.
    const int64_t rows = links + 100 + keywords + static_cast<int64_t>(keywords) * kDays + 20;
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = static_cast<double>(rows);
    // Releases connections and clears the override before the scratch folder is removed.
    ReleaseDatabaseConnections();
    SetDatabaseFileNameOverride("");
    fs::remove_all(folder);
}
// Two sizes, each with four times the links and keywords of the first, reported in milliseconds of
// wall-clock time.
BENCHMARK(BM_ExportProject)->Args({5000, 50})->Args({20000, 200})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
