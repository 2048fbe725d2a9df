#include "uExportHelper.h"

#include "FilterExpression.h"
#include "SqliteConnection.h"
#include "uDatabase.h"
#include "uDatabaseFile.h"
#include "uHelper.h"
#include "uLinks.h"
#include "uSettings.h"
#include "uStrings.h"
#include "uWriteBatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const ProjectTables[] = {"inbox",    "link_categories", "link_outgoing", "outbox",
                                     "profile_data", "profiles",    "settings",      "keywords"};
const char* const AllTables[] = {"inbox",    "link_categories", "link_outgoing", "outbox",
                                 "profile_data", "profiles",    "settings",      "keywords",
                                 "keyword_data", "engines",     "directories",   "formtags"};

std::string ProfileFilter(int profileId)
{
    return "profile_id = " + QuotedFilterValue(std::to_string(profileId));
}

// Source project by name: the exact trimmed name first, so that "Acme" and
// "ACME" stay two projects; else the first match without regard to case.
int FindSourceProfile(const std::string& liveDb, const std::string& name)
{
    const std::string wanted = Trim(name);
    {
        TTableCursor t;
        t.Open(liveDb, "profiles");
        for (t.First(); !t.Eof(); t.Next())
            if (Trim(t.FieldByName("profile_name").AsString()) == wanted)
                return t.FieldByName("ID").AsInteger();
    }
    return GetProfileIdInFile(liveDb, name);
}

// Rows of the project copied column by column as text, the new project ID in
// profile_id.
void CopyRowsAsText(const std::string& fileName, const std::string& liveDb, int sourceId, int newId,
                    const char* table, std::initializer_list<const char*> columns, bool firstOnly = false)
{
    TTableCursor src, dst;
    src.Open(liveDb, table);
    src.ApplyFilter(ProfileFilter(sourceId));
    dst.Open(fileName, table);
    for (src.First(); !src.Eof(); src.Next()) {
        dst.Insert();
        dst.FieldByName("profile_id").SetAsInteger(newId);
        for (const char* column : columns)
            dst.FieldByName(column).SetAsString(src.FieldByName(column).AsString());
        dst.Post();
        if (firstOnly)
            break;
    }
    src.ClearFilter();
}

void CopyProfileData(const std::string& fileName, const std::string& liveDb, int sourceId, int newId)
{
    CopyRowsAsText(fileName, liveDb, sourceId, newId, "profile_data",
                   {"page_url", "link_title", "site_description", "keywords", "first_name", "last_name",
                    "owner_name", "email", "username", "password", "reciprocal_url"},
                   true);
}

void CopySettings(const std::string& fileName, const std::string& liveDb, int sourceId, int newId)
{
    CopyRowsAsText(fileName, liveDb, sourceId, newId, "settings", {"setting_name", "setting_value"});
}

void CopyInbox(const std::string& fileName, const std::string& liveDb, int sourceId, int newId)
{
    CopyRowsAsText(fileName, liveDb, sourceId, newId, "inbox",
                   {"mess_date", "mess_from", "mess_subject", "mess_body"});
}

void CopyOutbox(const std::string& fileName, const std::string& liveDb, int sourceId, int newId)
{
    CopyRowsAsText(fileName, liveDb, sourceId, newId, "outbox",
                   {"mess_toname", "mess_toemail", "mess_subject", "mess_body", "mess_status"});
}

// The keyword's position history, under the ID of its copy. Empty values
// stay empty rather than turning into zero positions.
void CopyKeywordHistory(const std::string& fileName, const std::string& liveDb, int sourceKeyword,
                        int newKeyword, TTableCursor& dst)
{
    static const char* const columns[] = {"engine_name", "date", "position", "backlinks"};
    TTableCursor src;
    src.Open(liveDb, "keyword_data");
    src.ApplyFilter("keyword_id = " + QuotedFilterValue(std::to_string(sourceKeyword)));
    if (dst.State() == TTableCursor::TState::Inactive)
        dst.Open(fileName, "keyword_data");
    for (src.First(); !src.Eof(); src.Next()) {
        dst.Insert();
        dst.FieldByName("keyword_id").SetAsInteger(newKeyword);
        for (const char* column : columns) {
            TField field = src.FieldByName(column);
            if (!field.IsNull())
                dst.FieldByName(column).SetAsString(field.AsString());
        }
        dst.Post();
    }
}

void CopyKeywords(const std::string& fileName, const std::string& liveDb, int sourceId, int newId)
{
    TTableCursor src, dst, history;
    src.Open(liveDb, "keywords");
    src.ApplyFilter(ProfileFilter(sourceId));
    dst.Open(fileName, "keywords");
    for (src.First(); !src.Eof(); src.Next()) {
        dst.Insert();
        dst.FieldByName("profile_id").SetAsInteger(newId);
        dst.FieldByName("keyword").SetAsString(src.FieldByName("keyword").AsString());
        dst.FieldByName("url").SetAsString(src.FieldByName("url").AsString());
        dst.Post();
        CopyKeywordHistory(fileName, liveDb, src.FieldByName("ID").AsInteger(), dst.FieldByName("ID").AsInteger(),
                           history);
    }
    src.ClearFilter();
}

// One category of the project being copied, with its place in the copy.
struct TLinkCat {
    int32_t ID = 0;               // in the live database
    int32_t category_parent = 0;  // live ID of its parent; 0 for a root
    int32_t new_id = 0;           // ID of its copy in the target, once copied
    std::string category_name;
};

// The sorted category list with each entry's children in ascending ID order.
struct TCategoryTree {
    std::vector<TLinkCat> list;
    std::map<int32_t, std::vector<size_t>> children;  // parent ID -> entries
};

int CopyCategory(const std::string& fileName, const std::string& liveDb, int sourceId, int newId,
                 const TLinkCat& entry, int newParent)
{
    int categoryId;
    {
        TTableCursor t;
        t.Open(fileName, "link_categories");
        t.Insert();
        t.FieldByName("profile_id").SetAsInteger(newId);
        t.FieldByName("category_name").SetAsString(entry.category_name);
        t.FieldByName("category_parent").SetAsInteger(newParent);
        t.Post();
        // The cursor stands on the row it has just stored.
        categoryId = t.FieldByName("ID").AsInteger();
    }
    TTableCursor src, dst;
    src.Open(liveDb, "link_outgoing");
    src.ApplyFilter(ProfileFilter(sourceId) + " AND link_category = " +
                    QuotedFilterValue(std::to_string(entry.ID)));
    TLink link;
    for (src.First(); !src.Eof(); src.Next()) {
        ReadLinkColumns(src, link);
        link.profile_id = newId;
        link.link_category = categoryId;
        // A link the target refuses is left out; the rest still go in.
        try {
            if (dst.State() == TTableCursor::TState::Inactive)
                dst.Open(fileName, "link_outgoing");
            dst.Insert();
            WriteLinkColumns(dst, link);
            dst.Post();
        } catch (const std::exception&) {
            dst.Cancel();
        }
    }
    src.ClearFilter();
    return categoryId;
}

// Depth first: a category, its whole sub-tree, then its next sibling. An
// explicit stack, so a deep tree cannot exhaust the call stack.
void CopyChildCategories(const std::string& fileName, const std::string& liveDb, int sourceId, int newId,
                         TCategoryTree& tree, int32_t parentId, int newParent)
{
    struct TStep {
        const std::vector<size_t>* siblings;
        size_t next;
        int newParent;
    };
    std::vector<TStep> stack;
    auto push = [&](int32_t parent, int copiedParent) {
        auto it = tree.children.find(parent);
        if (it != tree.children.end())
            stack.push_back({&it->second, 0, copiedParent});
    };
    push(parentId, newParent);
    while (!stack.empty()) {
        TStep& step = stack.back();
        if (step.next == step.siblings->size()) {
            stack.pop_back();
            continue;
        }
        TLinkCat& entry = tree.list[(*step.siblings)[step.next++]];
        const int copiedParent = step.newParent;
        if (entry.new_id != 0)
            continue;  // already copied: a parent chain that loops back
        entry.new_id = CopyCategory(fileName, liveDb, sourceId, newId, entry, copiedParent);
        push(entry.ID, entry.new_id);
    }
}

void CopyCategories(const std::string& fileName, const std::string& liveDb, int sourceId, int newId)
{
    TCategoryTree tree;
    {
        TTableCursor t;
        t.Open(liveDb, "link_categories");
        t.ApplyFilter(ProfileFilter(sourceId));
        for (t.First(); !t.Eof(); t.Next()) {
            TLinkCat entry;
            entry.ID = t.FieldByName("ID").AsInteger();
            entry.category_name = t.FieldByName("category_name").AsString();
            entry.category_parent = t.FieldByName("category_parent").AsInteger();
            DebugLog(Format("ID = %d | category_name = %s | category_parent = %d", entry.ID,
                            entry.category_name.c_str(), entry.category_parent));
            tree.list.push_back(std::move(entry));
        }
        t.ClearFilter();
    }
    std::sort(tree.list.begin(), tree.list.end(), [](const TLinkCat& a, const TLinkCat& b) { return a.ID < b.ID; });
    for (size_t i = 0; i < tree.list.size(); ++i)
        if (tree.list[i].category_parent != tree.list[i].ID)
            tree.children[tree.list[i].category_parent].push_back(i);
    DebugLog("---------------------------------");
    // Roots are the children of 0; a category that names itself as parent
    // is no root.
    CopyChildCategories(fileName, liveDb, sourceId, newId, tree, 0, 0);
}

std::string NotProjectDatabase(const std::string& fileName)
{
    return "The file \"" + fileName + "\" is not a SEO Marvolent database file.";
}

bool IsProjectTable(const std::string& lowerName)
{
    return std::find(std::begin(AllTables), std::end(AllTables), lowerName) != std::end(AllTables);
}

// What SQLite itself keeps as tables: the schema, AUTOINCREMENT's counters
// and the planner's statistics.
bool IsSqliteTable(const std::string& lowerName)
{
    for (const char* name : {"sqlite_schema", "sqlite_sequence", "sqlite_stat1", "sqlite_stat4"})
        if (lowerName == name)
            return true;
    return false;
}

// The schema of a database file as SQLite has loaded it.
struct TSchema {
    struct TTable {
        std::string name, kind;  // kind: "table", "view", "virtual" or "shadow"
    };
    std::vector<TTable> tables;
    struct TObject {
        std::string type, name, table;
    };
    std::vector<TObject> objects;       // the rows of sqlite_schema
    std::vector<std::string> computed;  // "table.column" of generated columns
};

// Each row of a query as texts; false when the query fails.
bool ForEachRow(sqlite3* db, const char* sql, const std::string& bound,
                const std::function<void(const std::vector<std::string>&)>& row)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    if (!bound.empty())
        sqlite3_bind_text(stmt, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> values;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        row(values);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool ReadSchema(sqlite3* db, TSchema& schema)
{
    // table_list names what each table really is, virtual ones included.
    if (!ForEachRow(db, "SELECT name, type FROM pragma_table_list WHERE schema = 'main'", "",
                    [&](const auto& r) { schema.tables.push_back({r[0], r[1]}); }))
        return false;
    if (!ForEachRow(db, "SELECT type, name, tbl_name FROM sqlite_schema", "",
                    [&](const auto& r) { schema.objects.push_back({r[0], r[1], r[2]}); }))
        return false;
    for (const auto& [name, kind] : schema.tables) {
        if (kind != "table" || !IsProjectTable(LowerCaseAscii(name)))
            continue;
        if (!ForEachRow(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden <> 0", name,
                        [&, &table = name](const auto& r) { schema.computed.push_back(table + "." + r[0]); }))
            return false;
    }
    return true;
}

// The first thing in the schema besides the twelve tables, SQLite's own
// tables and indexes of the twelve, worst first; empty when there is none.
// Triggers and views would act on the system's own reads and writes, and a
// virtual table, another table or a generated column can stand in for a
// stored value.
std::string ForeignSchemaObject(const TSchema& schema)
{
    std::vector<std::pair<int, std::string>> found;
    auto add = [&](int rank, const std::string& kind, const std::string& name) {
        found.emplace_back(rank, "the " + kind + " \"" + name + "\"");
    };
    for (const auto& o : schema.objects) {
        if (o.type == "trigger")
            add(0, "trigger", o.name);
        else if (o.type == "index" && !IsProjectTable(LowerCaseAscii(o.table)))
            add(4, "index", o.name);
        else if (o.type != "table" && o.type != "index" && o.type != "view")
            add(5, o.type, o.name);
    }
    for (const auto& [name, kind] : schema.tables) {
        if (kind == "view")
            add(1, "view", name);
        else if (kind == "virtual")
            add(2, "virtual table", name);
        else if (!(kind == "table" && (IsProjectTable(LowerCaseAscii(name)) || IsSqliteTable(LowerCaseAscii(name)))))
            add(3, "table", name);
    }
    for (const auto& column : schema.computed)
        add(6, "generated column", column);
    if (found.empty())
        return "";
    return std::min_element(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
}

// True when both paths lead to one existing file (same device and inode),
// however each is spelt or linked.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Empty when the file is an SQLite database holding the twelve tables of
// the project database and nothing else but their indexes (no trigger, view,
// virtual table, other table or generated column); otherwise the message to
// show.
std::string CheckProjectDatabase(const std::string& fileName)
{
    // Read the header first: SQLite would take an empty file for a new
    // database, and a file of another kind needs a plain answer.
    {
        // Non-blocking: a pipe must not hold the window until someone writes.
        int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return "Cannot open the file \"" + fileName + "\": " + std::strerror(errno) + ".";
        char header[16] = {};
        ssize_t n = ::read(fd, header, sizeof header);
        ::close(fd);
        if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
            return NotProjectDatabase(fileName);
    }
    std::string error;
    sqlite3* db = OpenDatabaseHandle(fileName, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, error);
    if (!db)
        return NotProjectDatabase(fileName);
    TSchema schema;
    const bool readable = ReadSchema(db, schema);
    sqlite3_close_v2(db);
    if (!readable)
        return NotProjectDatabase(fileName);
    const std::string foreign = ForeignSchemaObject(schema);
    if (!foreign.empty())
        return "The file \"" + fileName + "\" is not a SEO Marvolent database file: it holds " + foreign +
               ", and a SEO Marvolent database file holds only its own tables and their indexes.";
    for (const char* table : AllTables)
        if (std::none_of(schema.tables.begin(), schema.tables.end(),
                         [&](const auto& t) { return t.kind == "table" && LowerCaseAscii(t.name) == table; }))
            return NotProjectDatabase(fileName);
    return "";
}
}  // namespace

void ClearDatabaseFile(const std::string& fileName)
{
    auto conn = TSqliteConnection::Acquire(fileName);
    TWriteBatch batch(fileName);
    for (const char* table : ProjectTables) {
        conn->Table(table);  // a missing table is reported by its name
        TStatement use(conn->Prepare("DELETE FROM " + QuoteIdent(table)));
        if (sqlite3_step(use.get()) != SQLITE_DONE)
            conn->Fail(std::string("Cannot empty table '") + table + "'");
    }
    batch.Commit();
    // The file began as a byte copy of another: freed pages and the gaps in
    // used ones may still hold deleted rows, passwords among them.
    if (sqlite3_exec(conn->Handle(), "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK)
        conn->Fail("Cannot compact \"" + fileName + "\"");
}

bool ExportProfile(const std::string& fileName, const std::string& profileName)
{
    const std::string liveDb = GetDatabaseFileName();
    const int sourceId = FindSourceProfile(liveDb, profileName);
    if (sourceId < 0)
        return false;

    TWriteBatch batch(fileName);
    int newId;
    {
        TTableCursor t;
        t.Open(fileName, "profiles");
        t.Insert();
        t.FieldByName("profile_name").SetAsString(profileName);
        t.Post();
        // Taken from the insert: the target may hold other projects of a
        // name that differs only in case.
        newId = t.FieldByName("ID").AsInteger();
    }
    CopyProfileData(fileName, liveDb, sourceId, newId);
    CopyCategories(fileName, liveDb, sourceId, newId);
    CopySettings(fileName, liveDb, sourceId, newId);
    CopyKeywords(fileName, liveDb, sourceId, newId);
    CopyInbox(fileName, liveDb, sourceId, newId);
    CopyOutbox(fileName, liveDb, sourceId, newId);
    batch.Commit();
    return true;
}

TExportResult ExportProjects(const std::string& target, const std::vector<std::string>& names,
                             const std::function<void()>& between)
{
    TExportResult result;
    const std::string liveDb = GetDatabaseFileName();
    if (IsSameFile(target, liveDb)) {
        result.refused = "The export file cannot be the database in use. Please choose another file name.";
        return result;
    }
    if (!CopyFileNoReplace(liveDb, target)) {
        // An existing file is emptied below: it must be a project database.
        result.refused = CheckProjectDatabase(target);
        if (!result.refused.empty())
            return result;
        NarrowToOwner(target);  // it is about to hold the projects' passwords
    }
    if (between)
        between();
    ClearDatabaseFile(target);
    for (const auto& name : names) {
        if (between)
            between();
        if (!ExportProfile(target, name))
            result.notFound.push_back(name);
    }
    return result;
}

std::string ExportCompleteMessage(const TExportResult& result)
{
    std::string text = "Export complete!";
    if (!result.notFound.empty()) {
        text += "\n\nNo project carries these names any more, so they were not exported:";
        for (const auto& name : result.notFound)
            text += "\n" + name;
    }
    return text;
}

std::string CheckImportFile(const std::string& fileName)
{
    if (IsSameFile(fileName, GetDatabaseFileName()))
        return "This file is the database in use. Please choose a file exported from SEO Marvolent.";
    return CheckProjectDatabase(fileName);
}

void ImportDatabaseFile(const std::string& fileName)
{
    const std::string liveDb = GetDatabaseFileName();
    ReleaseDatabaseConnections();
    ReplaceKeepingBackup(fileName, liveDb, liveDb + ".bak");
}
