#pragma once
// SQL run on a database file straight through SQLite, past the program's
// own layer, to put a file into a state the program would never leave it in.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <string>

inline void RawExec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}
