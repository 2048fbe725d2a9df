/*
 * Keeps one hardened SQLite connection per path on each thread, with caches of prepared statements
 * and of table column info. Acquire reuses a cached connection only while the file's device and
 * inode still match. Each reuse re-reads schema_version, which drops the table info when the
 * schema changed. Table finds a table regardless of ASCII case and builds its column index and
 * select list. TStatement resets a cached statement when it goes out of scope so the same SQL can
 * be used again.
 */
#include "SqliteConnection.h"

#include "uDatabase.h"
#include "uStrings.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

// Inner double quotes are doubled: a"b becomes "a""b".
std::string QuoteIdent(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

namespace {
// A statement that would fire a trigger or read through a view is refused as
// it is prepared: the project database has neither, so one found there was
// planted, and would act on the system's writes behind its back.
int DenyInsideTriggersAndViews(void*, int, const char*, const char*, const char*, const char* inner)
{
    // SQLite passes the innermost trigger or view as the last argument, and null for a top-level
    // statement.
    return inner ? SQLITE_DENY : SQLITE_OK;
}
}

sqlite3* OpenDatabaseHandle(const std::string& path, int flags, std::string& error)
{
    sqlite3* db = nullptr;
    // The create bit is cleared so a missing file fails instead of yielding an empty database.
    int rc = sqlite3_open_v2(path.c_str(), &db, flags & ~SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Starting from the opposite of the wanted values means a config call that does not write back
    // is caught by the read-back check.
    int defensive = 0, trusted = 1;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK || defensive != 1 ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK || trusted != 0 ||
        sqlite3_exec(db, "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_set_authorizer(db, DenyInsideTriggersAndViews, nullptr) != SQLITE_OK) {
        error = "cannot make the connection defensive: " + std::string(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

namespace {
// Connections are per thread: a cursor is used on the thread that opened it.
thread_local std::unordered_map<std::string, std::shared_ptr<TSqliteConnection>> t_connections;

TColumnType TypeFromDeclared(std::string decl)
{
    // ASCII uppercase first. DATE or TIME is tested before INT: "timestamp" gives DateTime,
    // "bigint" Integer, "varchar" or "" Text.
    for (char& c : decl)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    if (decl.find("DATE") != std::string::npos || decl.find("TIME") != std::string::npos)
        return TColumnType::DateTime;
    if (decl.find("INT") != std::string::npos)
        return TColumnType::Integer;
    return TColumnType::Text;
}
}

namespace {
uint64_t NameHash(std::string_view name)
{
    // Each byte is lowercased for ASCII, xored in and multiplied, so names that differ only in
    // ASCII case hash alike.
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            u = static_cast<unsigned char>(u + 32);
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}
}

void TTableInfo::IndexColumns()
{
    byHash_.clear();
    // emplace keeps the first column for a given hash; a later column sharing it is found only by
    // the fallback loop.
    for (size_t i = 0; i < columns.size(); ++i)
        byHash_.emplace(NameHash(columns[i].name), static_cast<int>(i));
}

int TTableInfo::FindColumn(std::string_view column) const
{
    auto it = byHash_.find(NameHash(column));
    // A hash hit is confirmed by SameTextAscii, because a matching hash alone does not prove the
    // name.
    if (it != byHash_.end() && SameTextAscii(columns[static_cast<size_t>(it->second)].name, column))
        return it->second;
    // A hash shared by two names: fall back to the plain search.
    for (size_t i = 0; i < columns.size(); ++i)
        if (SameTextAscii(columns[i].name, column))
            return static_cast<int>(i);
    return -1;
}

TStatement::~TStatement()
{
    if (stmt_) {
        // The statement is reset, not finalized, because the connection's cache owns it; clearing
        // bindings means the next user starts clean.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

TSqliteConnection::TSqliteConnection(std::string path, sqlite3* db, uint64_t dev, uint64_t ino)
    : path_(std::move(path)), db_(db), dev_(dev), ino_(ino)
{
}

TSqliteConnection::~TSqliteConnection()
{
    for (auto& [sql, stmt] : statements_)
        sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

std::shared_ptr<TSqliteConnection> TSqliteConnection::Acquire(const std::string& path)
{
    struct stat st {};
    // A failed stat also drops any cached connection for this path.
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        t_connections.erase(path);
        throw EDatabaseError("Cannot open the database file \"" + path + "\": " + std::strerror(err));
    }
    auto it = t_connections.find(path);
    if (it != t_connections.end()) {
        auto& conn = it->second;
        // Same device and inode means the same file, so the open handle still fits it.
        if (conn->dev_ == static_cast<uint64_t>(st.st_dev) && conn->ino_ == static_cast<uint64_t>(st.st_ino)) {
            conn->CheckSchema();
            return conn;
        }
        t_connections.erase(it);  // the file was replaced: start afresh
    }

    std::string msg;
    // NOMUTEX fits because each connection lives in one thread's map.
    sqlite3* db = OpenDatabaseHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, msg);
    if (!db)
        throw EDatabaseError("Cannot open the database file \"" + path + "\": " + msg);
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 5000 ms on a locked database before a call fails busy.
    sqlite3_busy_timeout(db, 5000);
    auto conn = std::shared_ptr<TSqliteConnection>(
        new TSqliteConnection(path, db, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)));
    // Reading the schema here reports a file that is not a database at once.
    try {
        // On failure the connection is not cached, so it is freed as the exception leaves.
        conn->CheckSchema();
    } catch (const EDatabaseError& e) {
        throw EDatabaseError("Cannot open the database file \"" + path + "\": " + e.what());
    }
    t_connections[path] = conn;
    return conn;
}

void TSqliteConnection::CheckSchema()
{
    sqlite3_stmt* stmt = Prepare("PRAGMA schema_version");
    TStatement use(stmt);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        Fail("Cannot read the database schema");
    int64_t version = sqlite3_column_int64(stmt, 0);
    // Only the table info is dropped; cached statements stay.
    if (version != schemaVersion_) {
        tables_.clear();
        schemaVersion_ = version;
    }
}

std::shared_ptr<const TTableInfo> TSqliteConnection::Table(const std::string& name)
{
    // Cached under the name as asked, so two case spellings get separate entries.
    auto it = tables_.find(name);
    if (it != tables_.end())
        return it->second;

    auto info = std::make_shared<TTableInfo>();
    {
        TStatement use(Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
        sqlite3_bind_text(use.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(use.get()) != SQLITE_ROW)
            throw EDatabaseError("Table '" + name + "' not found in \"" + path_ + "\"");
        // The stored name is the table's real spelling, which the column query uses.
        info->name = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0));
    }
    {
        // ORDER BY cid keeps declaration order, so column i sits at select position i + 1, after
        // rowid.
        TStatement use(Prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
        sqlite3_bind_text(use.get(), 1, info->name.data(), static_cast<int>(info->name.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(use.get())) == SQLITE_ROW) {
            TColumnInfo col;
            col.name = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0));
            const unsigned char* decl = sqlite3_column_text(use.get(), 1);
            col.type = TypeFromDeclared(decl ? reinterpret_cast<const char*>(decl) : "");
            info->columns.push_back(std::move(col));
        }
        if (rc != SQLITE_DONE)
            Fail("Cannot read the columns of table '" + name + "'");
    }
    info->IndexColumns();
    // For columns ID and profile_name the list is: rowid, "ID", "profile_name".
    info->selectList = "rowid";
    for (const auto& col : info->columns)
        info->selectList += ", " + QuoteIdent(col.name);
    tables_[name] = info;
    return info;
}

sqlite3_stmt* TSqliteConnection::Prepare(const std::string& sql)
{
    auto it = statements_.find(sql);
    if (it != statements_.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    // On failure Fail throws and nothing is cached.
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
        Fail("Cannot prepare a statement");
    statements_.emplace(sql, stmt);
    return stmt;
}

void TSqliteConnection::Fail(const std::string& what) const
{
    throw EDatabaseError(what + ": " + sqlite3_errmsg(db_));
}

void ReleaseDatabaseConnections()
{
    // Only this thread's map is cleared; each connection closes when its last shared holder lets
    // go.
    t_connections.clear();
}

void ReleaseDatabaseConnection(const std::string& path)
{
    t_connections.erase(path);
}
