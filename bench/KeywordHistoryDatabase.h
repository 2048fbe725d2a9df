#pragma once
// A project with a year of daily position checks, for the benchmarks of the
// tracked keywords: a copy of the shipped file with `keywords` keywords of
// the project (and a few of another), each checked on three engines every
// day. Rows are written day by day, so one keyword's history lies spread over
// the whole table, as it does after a year of use.
#include "SqliteCheck.h"
#include "uDateTime.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace KeywordHistoryDb {

constexpr int kProfile = 1;
constexpr int kDays = 365;
inline const char* const kEngines[] = {"Google", "Yahoo", "MSN"};

inline std::string Build(const std::filesystem::path& folder, int keywords)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path file = folder / ("seomv-" + std::to_string(keywords) + ".mdb");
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
        const std::string phrase = "tracked keyword phrase " + std::to_string(i);
        const std::string url =
            "http://www.example" + std::to_string(i % 7) + ".com/page" + std::to_string(i) + ".html";
        sqlite3_bind_int(key, 1, i < keywords ? kProfile : kProfile + 1);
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
    const TDateTime start = TDateTime::Encode(2025, 1, 1, 9, 30);
    for (int day = 0; day < kDays; ++day)
        for (int k = 0; k < keywords; ++k)
            for (int e = 0; e < 3; ++e) {
                sqlite3_bind_int64(row, 1, ids[static_cast<size_t>(k)]);
                sqlite3_bind_text(row, 2, kEngines[e], -1, SQLITE_STATIC);
                sqlite3_bind_int64(row, 3, start.msecs + day * 86400000LL + k * 1000LL);
                // Some checks failed (-1), some found nothing (0).
                sqlite3_bind_int(row, 4, (k + day + e) % 102 - 1);
                sqlite3_bind_int(row, 5, (day % 50 == 0) ? -1 : k * 10 + day);
                Check(sqlite3_step(row), db, "insert history");
                sqlite3_reset(row);
            }
    sqlite3_finalize(row);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close_v2(db);
    return file.string();
}

// Each size built once per run, in `folder`.
inline const std::string& Database(const std::filesystem::path& folder, int keywords)
{
    static std::map<int, std::string> built;
    auto it = built.find(keywords);
    if (it == built.end())
        it = built.emplace(keywords, Build(folder, keywords)).first;
    return it->second;
}

}  // namespace KeywordHistoryDb
