#include "uSchemaCheck.h"

#include "SqliteConnection.h"
#include "uStrings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// What SQLite itself keeps as tables: the schema, AUTOINCREMENT's counters
// and the planner's statistics.
bool IsSqliteTable(const std::string& lowerName)
{
    for (const char* name : {"sqlite_schema", "sqlite_sequence", "sqlite_stat1", "sqlite_stat4"})
        if (lowerName == name)
            return true;
    return false;
}

using TValue = std::optional<std::string>;  // nullopt: NULL

struct TColumn {
    std::string name, type;
    bool notNull = false;
    TValue defaultValue;
    int primaryKey = 0;  // place in the primary key, 0 when not in it
    int hidden = 0;      // 2 and 3: generated
};

struct TTable {
    std::string name, kind;  // kind: "table", "view", "virtual" or "shadow"
    bool withoutRowid = false, strict = false;
    std::vector<TColumn> columns;
};

struct TObject {
    std::string type, name, table;
    TValue sql;
};

// The schema of a database file as SQLite has loaded it.
struct TSchema {
    std::vector<TTable> tables;
    std::vector<TObject> objects;  // the rows of sqlite_schema, in the order they were made

    const TTable* FindTable(const std::string& name) const
    {
        for (const auto& t : tables)
            if (SameTextAscii(t.name, name))
                return &t;
        return nullptr;
    }
    const TObject* FindIndex(const std::string& name) const
    {
        for (const auto& o : objects)
            if (o.type == "index" && o.name == name)
                return &o;
        return nullptr;
    }
};

std::string Text(const TValue& v)
{
    return v.value_or("");
}

// Each row of a query; false when the query fails.
bool ForEachRow(sqlite3* db, const char* sql, const std::string& bound,
                const std::function<void(const std::vector<TValue>&)>& row)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    if (!bound.empty())
        sqlite3_bind_text(stmt, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<TValue> values;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            if (text)
                values.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                                static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
            else
                values.emplace_back(std::nullopt);
        }
        row(values);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool ReadSchema(sqlite3* db, TSchema& schema)
{
    // table_list names what each table really is, virtual ones included.
    if (!ForEachRow(db, "SELECT name, type, wr, strict FROM pragma_table_list WHERE schema = 'main'", "",
                    [&](const auto& r) {
                        schema.tables.push_back({Text(r[0]), Text(r[1]), Text(r[2]) == "1", Text(r[3]) == "1", {}});
                    }))
        return false;
    if (!ForEachRow(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid", "",
                    [&](const auto& r) { schema.objects.push_back({Text(r[0]), Text(r[1]), Text(r[2]), r[3]}); }))
        return false;
    for (auto& table : schema.tables) {
        if (table.kind != "table")
            continue;
        if (!ForEachRow(db,
                        "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) "
                        "ORDER BY cid",
                        table.name, [&](const auto& r) {
                            table.columns.push_back({Text(r[0]), Text(r[1]), Text(r[2]) == "1", r[3],
                                                     std::atoi(Text(r[4]).c_str()), std::atoi(Text(r[5]).c_str())});
                        }))
            return false;
    }
    return true;
}

// The schema the program makes, read once from its own script.
const TSchema& OurSchema()
{
    static const TSchema schema = [] {
        sqlite3* db = nullptr;
        TSchema s;
        bool ok = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, ProjectDatabaseScript(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                  ReadSchema(db, s);
        sqlite3_close(db);
        if (!ok)
            throw std::logic_error("The database script built into SEO Marvolent cannot be run");
        return s;
    }();
    return schema;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The first thing in the schema that no schema of ours holds, worst first;
// empty when there is none. Triggers and views would act on the system's own
// reads and writes, and a virtual table, another table or a generated column
// can stand in for a stored value.
std::string ForeignObject(const TSchema& file, const TSchema& ours)
{
    std::vector<std::pair<int, std::string>> found;
    auto add = [&](int rank, const std::string& kind, const std::string& name) {
        found.emplace_back(rank, "it holds the " + kind + " " + Quoted(name) +
                                     ", and a SEO Marvolent database file holds only its own tables and their indexes");
    };
    for (const auto& o : file.objects) {
        if (o.type == "trigger")
            add(0, "trigger", o.name);
        else if (o.type == "index" && !ours.FindIndex(o.name))
            found.emplace_back(4, "it holds the index " + Quoted(o.name) + ", which SEO Marvolent does not make");
        else if (o.type != "table" && o.type != "index" && o.type != "view")
            add(5, o.type, o.name);
    }
    for (const auto& t : file.tables) {
        if (t.kind == "view")
            add(1, "view", t.name);
        else if (t.kind == "virtual")
            add(2, "virtual table", t.name);
        else if (!(t.kind == "table" && (ours.FindTable(t.name) || IsSqliteTable(LowerCaseAscii(t.name)))))
            add(3, "table", t.name);
        else
            for (const auto& c : t.columns)
                if (c.hidden == 2 || c.hidden == 3)
                    add(6, "generated column", t.name + "." + c.name);
    }
    if (found.empty())
        return "";
    return std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text of a definition with its layout taken out: blanks and line breaks
// outside quotes become one blank, and none is kept beside a parenthesis or
// a comma, so that only what the definition says is compared. `origin`, when
// given, receives for each character kept its place in `sql`.
std::string WithoutLayout(const std::string& sql, std::vector<size_t>* origin = nullptr)
{
    std::string out;
    char quote = 0;
    bool blank = false;
    auto tight = [](char c) { return c == '(' || c == ')' || c == ','; };
    auto keep = [&](char c, size_t from) {
        out += c;
        if (origin)
            origin->push_back(from);
    };
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            keep(c, i);
            if (c == quote)
                quote = 0;
            continue;
        }
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty() && !tight(out.back()) && !tight(c))
            keep(' ', i);
        blank = false;
        keep(c, i);
        if (c == '\'' || c == '"' || c == '`')
            quote = c;
        else if (c == '[')
            quote = ']';
    }
    return out;
}

// Where a definition parts from ours, shown on one line with a little of
// what comes before.
std::string Excerpt(const std::string& text, size_t at)
{
    if (at >= text.size())
        return "nothing more";
    const size_t from = at > 20 ? at - 20 : 0, to = std::min(text.size(), at + 40);
    std::string shown;
    for (size_t i = from; i < to; ++i)
        if (!IsBlank(text[i]))
            shown += text[i];
        else if (shown.empty() || shown.back() != ' ')
            shown += ' ';
    return Quoted((from > 0 ? "..." : "") + shown + (to < text.size() ? "..." : ""));
}

std::string DefinitionDifference(const std::string& what, const std::string& theirText, const std::string& ourText)
{
    std::vector<size_t> theirOrigin, ourOrigin;
    const std::string theirs = WithoutLayout(theirText, &theirOrigin), ours = WithoutLayout(ourText, &ourOrigin);
    size_t at = 0;
    while (at < theirs.size() && at < ours.size() && theirs[at] == ours[at])
        ++at;
    auto place = [](const std::vector<size_t>& origin, size_t at, size_t size) {
        return at < origin.size() ? origin[at] : size;
    };
    return what + " is not made as SEO Marvolent makes it: it reads " +
           Excerpt(theirText, place(theirOrigin, at, theirText.size())) + " where SEO Marvolent's reads " +
           Excerpt(ourText, place(ourOrigin, at, ourText.size()));
}

std::string DefaultText(const TValue& v)
{
    return v ? *v : "none";
}

std::string ColumnDifference(const std::string& table, const TColumn& theirs, const TColumn& ours)
{
    const std::string column = "the column " + Quoted(table + "." + ours.name);
    if (theirs.type != ours.type)
        return column + " is of type " + Quoted(theirs.type) + ", where SEO Marvolent's is of type " +
               Quoted(ours.type);
    if (theirs.notNull != ours.notNull)
        return column + (theirs.notNull ? " must not be empty" : " may be empty") + ", where SEO Marvolent's " +
               (ours.notNull ? "must not" : "may");
    if (theirs.defaultValue != ours.defaultValue)
        return column + " has the default " + DefaultText(theirs.defaultValue) + ", where SEO Marvolent's has " +
               DefaultText(ours.defaultValue);
    if (theirs.primaryKey != ours.primaryKey)
        return column + (theirs.primaryKey ? " is" : " is not") + " a primary key, where SEO Marvolent's " +
               (ours.primaryKey ? "is" : "is not");
    return "";
}

std::string TableDifference(const TTable& theirs, const TTable& ours, const TObject* theirDefinition,
                            const TObject* ourDefinition)
{
    const std::string table = "its table " + Quoted(theirs.name);
    if (theirs.withoutRowid)
        return table + " is a WITHOUT ROWID table";
    if (theirs.strict)
        return table + " is a STRICT table";
    for (size_t i = 0; i < std::max(theirs.columns.size(), ours.columns.size()); ++i) {
        if (i == theirs.columns.size())
            return table + " has no column " + Quoted(ours.columns[i].name);
        if (i == ours.columns.size())
            return table + " has the column " + Quoted(theirs.columns[i].name) + ", which SEO Marvolent's has not";
        if (theirs.columns[i].name != ours.columns[i].name)
            return table + " has the column " + Quoted(theirs.columns[i].name) + " where SEO Marvolent's has " +
                   Quoted(ours.columns[i].name);
        std::string difference = ColumnDifference(ours.name, theirs.columns[i], ours.columns[i]);
        if (!difference.empty())
            return difference;
    }
    // Constraints, collations and conflict clauses show only in the text.
    const std::string theirText = theirDefinition ? Text(theirDefinition->sql) : "";
    const std::string ourText = ourDefinition ? Text(ourDefinition->sql) : "";
    if (WithoutLayout(theirText) != WithoutLayout(ourText))
        return DefinitionDifference(table, theirText, ourText);
    return "";
}

const TObject* FindTableDefinition(const TSchema& schema, const std::string& name)
{
    for (const auto& o : schema.objects)
        if (o.type == "table" && SameTextAscii(o.name, name))
            return &o;
    return nullptr;
}

// The first way in which the file's schema is not ours; empty when it is.
std::string FirstDifference(const TSchema& file, const TSchema& ours)
{
    std::string difference = ForeignObject(file, ours);
    if (!difference.empty())
        return difference;
    for (const auto& table : ours.tables) {
        if (IsSqliteTable(LowerCaseAscii(table.name)))
            continue;
        const TTable* theirs = file.FindTable(table.name);
        if (!theirs)
            return "it has no table " + Quoted(table.name);
        difference = TableDifference(*theirs, table, FindTableDefinition(file, table.name),
                                     FindTableDefinition(ours, table.name));
        if (!difference.empty())
            return difference;
    }
    for (const auto& index : ours.objects) {
        if (index.type != "index")
            continue;
        const TObject* theirs = file.FindIndex(index.name);
        if (!theirs)
            return "it has no index " + Quoted(index.name);
        if (WithoutLayout(Text(theirs->sql)) != WithoutLayout(Text(index.sql)) || !theirs->sql ||
            theirs->table != index.table)
            return DefinitionDifference("its index " + Quoted(index.name), Text(theirs->sql), Text(index.sql));
    }
    return "";
}

// A URI that opens the file's own bytes only: "immutable" makes SQLite take
// no lock and pass over any journal or write-ahead log beside the file.
std::string ImmutableUri(const std::string& fileName)
{
    std::error_code error;
    std::string path = std::filesystem::absolute(fileName, error).string();
    if (error)
        path = fileName;
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        } else
            uri += static_cast<char>(c);
    }
    return uri + "?immutable=1";
}

// Read-only, through the URI above.
sqlite3* OpenOwnBytes(const std::string& fileName, std::string& error)
{
    return OpenDatabaseHandle(ImmutableUri(fileName), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                              error);
}

enum class THeader { Database, WriteAheadLog, Other };

// SQLite would take an empty file for a new database, and a file of another
// kind needs a plain answer; a database left in write-ahead log mode may keep
// its latest changes in a file beside it, which no copy takes along.
THeader ReadHeader(const std::string& fileName, std::string& error)
{
    // Non-blocking: a pipe must not hold the window until someone writes.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return THeader::Other;
    }
    struct stat st {};
    unsigned char header[100] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = regular ? ::read(fd, header, sizeof header) : -1;
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return THeader::Other;
    return header[18] == 2 || header[19] == 2 ? THeader::WriteAheadLog : THeader::Database;
}
}  // namespace

std::string NotProjectDatabase(const std::string& shownName, const std::string& why)
{
    return "The file \"" + shownName + "\" is not a SEO Marvolent database file" + (why.empty() ? "" : ": " + why) +
           ".";
}

std::string CheckProjectDatabase(const std::string& fileName, const std::string& shownName)
{
    const std::string& shown = shownName.empty() ? fileName : shownName;
    std::string error;
    switch (ReadHeader(fileName, error)) {
    case THeader::Database:
        break;
    case THeader::WriteAheadLog:
        return NotProjectDatabase(shown, "it is in write-ahead log mode, so its latest changes may lie in a file "
                                         "beside it, which would not be taken along");
    case THeader::Other:
        if (!error.empty())
            return "Cannot open the file \"" + shown + "\": " + error + ".";
        return NotProjectDatabase(shown, "");
    }
    sqlite3* db = OpenOwnBytes(fileName, error);
    if (!db)
        return NotProjectDatabase(shown, "");
    TSchema schema;
    const bool readable = ReadSchema(db, schema);
    sqlite3_close_v2(db);
    if (!readable)
        return NotProjectDatabase(shown, "");
    const std::string difference = FirstDifference(schema, OurSchema());
    return difference.empty() ? "" : NotProjectDatabase(shown, difference);
}

namespace {
// SQLite heads the complaints about a database's pages with the line
// "*** in database main ***": only the complaint itself says anything.
std::string WithoutDatabaseHeading(const std::string& complaint)
{
    std::string text;
    size_t at = 0;
    while (at <= complaint.size()) {
        size_t end = complaint.find('\n', at);
        if (end == std::string::npos)
            end = complaint.size();
        const std::string line = complaint.substr(at, end - at);
        const bool heading = line.rfind("*** in database ", 0) == 0 && line.size() >= 20 &&
                             line.compare(line.size() - 4, 4, " ***") == 0;
        if (!heading && !line.empty())
            text += (text.empty() ? "" : " ") + line;
        at = end + 1;
    }
    return text.empty() ? complaint : text;
}
}  // namespace

std::string CheckDatabaseIntact(const std::string& fileName, const std::string& shownName)
{
    const std::string& shown = shownName.empty() ? fileName : shownName;
    std::string error;
    sqlite3* db = OpenOwnBytes(fileName, error);
    if (!db)
        return NotProjectDatabase(shown, "");
    // The full check: the quick one does not compare index entries with their
    // rows, and an index that leads to the wrong rows hides stored settings.
    std::string first;
    const bool ran = ForEachRow(db, "PRAGMA integrity_check(1)", "", [&](const std::vector<TValue>& row) {
        if (first.empty() && !row.empty())
            first = Text(row[0]);
    });
    if (!ran && first.empty())
        first = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    if (first == "ok")
        return "";
    first = WithoutDatabaseHeading(first);
    return "The file \"" + shown + "\" is damaged, so it cannot serve as a SEO Marvolent database file. SQLite's "
           "check of it reports \"" + first + "\".";
}
