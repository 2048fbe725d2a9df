#pragma once
// Connections to database files, kept open between cursor operations so that
// opening a cursor is cheap. A connection never holds a transaction between
// operations, so the file can be copied at any time; it is reopened when the
// file at its path has been replaced, and ReleaseDatabaseConnections() closes
// them all before a file is swapped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// An identifier in double quotes, for SQL text made of known names only.
std::string QuoteIdent(const std::string& name);

// Opens a database file (never creating it) with SQLite's defensive mode on,
// the schema untrusted, secure delete on, and nothing run from inside a
// trigger or a view: a file may come from elsewhere, and what its schema
// carries must not act on the system's own statements. Null, with `error`
// set, when the file cannot be opened.
sqlite3* OpenDatabaseHandle(const std::string& path, int flags, std::string& error);

enum class TColumnType { Integer, Text, DateTime };

struct TColumnInfo {
    std::string name;
    TColumnType type = TColumnType::Text;
};

struct TTableInfo {
public:
    std::string name;
    std::vector<TColumnInfo> columns;
    std::string selectList;  // rowid, then every column, quoted, in table order

    // Index of a column by name without regard to ASCII case; -1 when missing.
    int FindColumn(std::string_view column) const;
    void IndexColumns();

private:
    // Columns by a case-blind hash of their names: fields are looked up by
    // name for every value read, so this is on the hot path of every load.
    std::unordered_map<uint64_t, int> byHash_;
};

// A prepared statement borrowed from a connection's cache; reset on release.
class TStatement {
public:
    explicit TStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

class TSqliteConnection {
public:
    // Opens the file read-write (never creating it) or reuses the open
    // connection of this thread to the same file.
    static std::shared_ptr<TSqliteConnection> Acquire(const std::string& path);

    ~TSqliteConnection();
    sqlite3* Handle() const { return db_; }
    const std::string& Path() const { return path_; }

    // Column names and declared types of a table; throws when there is no such table.
    // Shared, so a cursor keeps its copy when a schema change elsewhere makes
    // the connection read the tables again.
    std::shared_ptr<const TTableInfo> Table(const std::string& name);
    // Prepares (or takes from the cache) one statement.
    sqlite3_stmt* Prepare(const std::string& sql);
    // Throws EDatabaseError with the engine's message for the last failure.
    [[noreturn]] void Fail(const std::string& what) const;

private:
    TSqliteConnection(std::string path, sqlite3* db, uint64_t dev, uint64_t ino);
    void CheckSchema();

    std::string path_;
    sqlite3* db_;
    uint64_t dev_, ino_;
    int64_t schemaVersion_ = -1;
    std::unordered_map<std::string, std::shared_ptr<const TTableInfo>> tables_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;

};
