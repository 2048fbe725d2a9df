#pragma once
// Setting up a benchmark's database goes wrong loudly: a failed SQLite call
// ends the run with its message rather than measuring a half-built file.
#include <sqlite3.h>
#include <stdexcept>
#include <string>

inline void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}
