// The link directory generator on a large project (1,000 categories in three
// levels, 20 links each) against writing the same bytes to the same files
// with plain file writes. Each iteration runs both, alternating which goes
// first, and reports both times and the ratio generator/plain.
#include "SqliteCheck.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uLinkGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Profile id written on every inserted category and link and passed to GenerateLinkPages, so the
// generator reads exactly these rows.
constexpr int kProfile = 7;
// Only the root, added with parent 0, comes on top of these.
constexpr int kTop = 10, kMiddle = 9, kBottom = 10;  // 10 + 90 + 900 = 1,000 categories
// Every category but the root gets 20 links: 1,000 × 20 = 20,000 link rows, which the log-size
// check in the benchmark expects.
constexpr int kLinksPerCategory = 20;

// Set by MakeDatabase and read by Settings, ReadPages and RemoveDatabase; empty until MakeDatabase
// runs.
std::string g_folder;  // scratch folder: database and links
std::string g_links;

// Copies the shipped database into a scratch folder, points the application at the copy, then adds
// the category tree and its links.
void MakeDatabase()
{
    char pattern[] = "/tmp/seomv-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    g_folder = pattern;
    g_links = g_folder + "/links";
    const std::string path = g_folder + "/seomv.mdb";
    fs::copy_file(SEOMV_SHIPPED_DB, path);
    // From here on GenerateLinkPages reads the copy, never the shipped file.
    SetDatabaseFileNameOverride(path);

    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    // BEGIN and COMMIT wrap all the inserts, so the 21,001 rows land in one commit rather than one
    // per row.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* category = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO link_categories (profile_id, category_name, category_parent) VALUES (?, ?, ?)",
                             -1, &category, nullptr),
          db, "prepare");
    sqlite3_stmt* link = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO link_outgoing (profile_id, link_status, link_type, outgoing_url, "
                             "link_category, anchor, description, page_rank) VALUES (?, ?, 0, ?, ?, ?, ?, 0)",
                             -1, &link, nullptr),
          db, "prepare");
    // Inserts one category and its links and returns the new rowid, which the caller passes as
    // parent for the next level; each reset lets the prepared statement run again, with every
    // value rebound.
    auto addCategory = [&](const std::string& name, int64_t parent) {
        sqlite3_bind_int(category, 1, kProfile);
        sqlite3_bind_text(category, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(category, 3, parent);
        Check(sqlite3_step(category), db, "insert category");
        sqlite3_reset(category);
        const int64_t id = sqlite3_last_insert_rowid(db);
        // parent != 0 holds for every category but the root, so only the root gets no links.
        for (int i = 0; parent != 0 && i < kLinksPerCategory; ++i) {
            // n is the category id and link index, e.g. category 12, link 3 gives "12-3", which
            // keeps every URL and anchor distinct.
            const std::string n = std::to_string(id) + "-" + std::to_string(i);
            const std::string url = "http://www.partner" + n + ".example.com/links/resources.html";
            const std::string anchor = "Partner site number " + n;
            // Every fourth link (i = 0, 4, 8, 12, 16) gets a description of three spaces; the rest
            // get a sentence naming the category.
            const std::string description =
                i % 4 == 0 ? std::string("   ")
                           : "A fine site about " + name + " with plenty of useful resources, number " + n + ".";
            sqlite3_bind_int(link, 1, kProfile);
            // link_status is 1 for i = 4, 9, 14 and 19, four links per category, and 0 for the
            // others.
            sqlite3_bind_int(link, 2, i % 5 == 4 ? 1 : 0);
            sqlite3_bind_text(link, 3, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(link, 4, id);
            sqlite3_bind_text(link, 5, anchor.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(link, 6, description.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(link), db, "insert link");
            sqlite3_reset(link);
        }
        return id;
    };
    const int64_t root = addCategory("Directory Structure", 0);
    for (int a = 0; a < kTop; ++a) {
        const int64_t top = addCategory("Top Category " + std::to_string(a), root);
        for (int b = 0; b < kMiddle; ++b) {
            const int64_t middle = addCategory("Middle Category " + std::to_string(a) + "." + std::to_string(b), top);
            for (int c = 0; c < kBottom; ++c)
                addCategory("Leaf Category " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c),
                            middle);
        }
    }
    // Both statements are finalized before COMMIT and close.
    sqlite3_finalize(category);
    sqlite3_finalize(link);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

void RemoveDatabase()
{
    // Connections are released first so none still holds the database when the folder is removed;
    // the override is then cleared.
    ReleaseDatabaseConnections();
    SetDatabaseFileNameOverride("");
    std::error_code ec;
    fs::remove_all(g_folder, ec);
}

// Output folder, page extension, site URL and page template with the <%page_title%> and <%links%>
// markers the generator fills.
TLinkPageSettings Settings()
{
    const std::string pageTemplate =
        "<html>\r\n        <head>\r\n                <title><%page_title%></title>\r\n        </head>\r\n"
        "        <body>\r\n                <p>Links Pages</p>\r\n                <%links%>\r\n        </body>\r\n"
        "</html>\r\n";
    return {g_links, ".htm", "http://www.mysite.example.com/links/", pageTemplate};
}

// Every page the generator wrote, with its bytes.
std::vector<std::pair<std::string, std::string>> ReadPages()
{
    // Captures each generated file's path and bytes, so PlainWrites rewrites exactly the same
    // content to the same places.
    std::vector<std::pair<std::string, std::string>> pages;
    for (const auto& entry : fs::recursive_directory_iterator(g_links)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        pages.emplace_back(entry.path().string(), s.str());
    }
    return pages;
}

void PlainWrites(const std::vector<std::pair<std::string, std::string>>& pages)
{
    for (const auto& [path, bytes] : pages) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // Any failing open, short write or failing close throws, so a plain run cannot look faster
        // by writing less.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            throw std::runtime_error("cannot write " + path);
    }
}

using TClock = std::chrono::steady_clock;

void BM_GenerateDirectory(benchmark::State& state)
{
    const TLinkPageSettings settings = Settings();
    std::vector<std::string> log;
    // This untimed first run creates the folders and pages, so every timed run on both sides
    // overwrites files already there.
    GenerateLinkPages(kProfile, settings, log);  // folders in place, as for the plain writes
    const auto pages = ReadPages();
    size_t bytes = 0;
    for (const auto& page : pages)
        bytes += page.second.size();

    double generatorSec = 0, plainSec = 0;
    int64_t n = 0;
    // Wall time of one call, in seconds, on the steady clock.
    auto timeOf = [](auto&& task) {
        const auto start = TClock::now();
        task();
        return std::chrono::duration<double>(TClock::now() - start).count();
    };
    for (auto _ : state) {
        auto generate = [&] {
            log.clear();
            GenerateLinkPages(kProfile, settings, log);
        };
        auto plain = [&] { PlainWrites(pages); };
        // Even n runs the generator first and odd n the plain writes first, so a cache warmed by
        // the first run favours neither side.
        if (n % 2 == 0) {
            generatorSec += timeOf(generate);
            plainSec += timeOf(plain);
        } else {
            plainSec += timeOf(plain);
            generatorSec += timeOf(generate);
        }
        ++n;
    }
    // The check reads the last run's log: 1,000 + 1,000 × 20 = 21,000 entries, next to 1,001 files
    // on disk.
    if (pages.size() != 1001 || log.size() != 1000 + 1000 * kLinksPerCategory)
        state.SkipWithError("the directory is not the one expected");
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    // Totals divided by n give per-run averages; the ratio uses the totals, e.g. 300 ms against
    // 100 ms gives 3.0.
    state.counters["generator_ms"] = generatorSec * 1e3 / static_cast<double>(n);
    state.counters["plain_ms"] = plainSec * 1e3 / static_cast<double>(n);
    state.counters["ratio"] = generatorSec / plainSec;
}

}  // namespace

// MinTime lets the library choose how many iterations run, which is why the counters divide by n.
BENCHMARK(BM_GenerateDirectory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A throw while building the database ends the program with code 1 before any benchmark runs.
    try {
        MakeDatabase();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_generator: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Shutdown, once no benchmark needs the database any more.
    RemoveDatabase();
    return 0;
}
