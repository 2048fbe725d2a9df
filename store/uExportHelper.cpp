#include "uExportHelper.h"

#include "FilterExpression.h"
#include "SqliteConnection.h"
#include "uDatabase.h"
#include "uDatabaseFile.h"
#include "uHelper.h"
#include "uLinks.h"
#include "uSchemaCheck.h"
#include "uSettings.h"
#include "uStrings.h"
#include "uWriteBatch.h"

#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const ProjectTables[] = {"inbox",    "link_categories", "link_outgoing", "outbox",
                                     "profile_data", "profiles",    "settings",      "keywords"};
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

// True when both paths lead to one existing file (same device and inode),
// however each is spelt or linked.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whatever the cursors still hold on the file goes before it moves: no
// journal may stay beside it, and no handle on it.
void RemoveTemp(const std::string& temp)
{
    ReleaseDatabaseConnection(temp);
    ::unlink(temp.c_str());
    ::unlink((temp + "-journal").c_str());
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
    // What an export to this name left when it was stopped may hold every
    // project; nothing else ever removes it.
    RemoveExportLeftovers(target);
    if (IsSameFile(target, liveDb)) {
        result.refused = "The export file cannot be the database in use. Please choose another file name.";
        return result;
    }
    // An existing file is used in place: it must be a project database.
    const bool reuse = Exists(target);
    if (reuse) {
        result.refused = CheckProjectDatabase(target);
        if (!result.refused.empty())
            return result;
    }
    // The whole export is made under a name of its own beside the target and
    // takes the chosen name only when complete: stopped part-way, it never
    // leaves a torn file there, nor one still holding every project.
    std::string temp;
    try {
        temp = CopyToTempBeside(reuse ? target : liveDb, target, ExportCopyTag);
    } catch (const TNotRegularFile& e) {
        if (!reuse)
            throw;
        result.refused = NotProjectDatabase(target, "it is " + e.Kind());  // replaced since it was looked at
        return result;
    }
    try {
        if (reuse) {
            // Judged again as copied: the file may have changed meanwhile.
            result.refused = CheckProjectDatabase(temp, target);
            if (!result.refused.empty()) {
                RemoveTemp(temp);
                return result;
            }
        }
        if (between)
            between();
        ClearDatabaseFile(temp);
        for (const auto& name : names) {
            if (between)
                between();
            if (!ExportProfile(temp, name))
                result.notFound.push_back(name);
        }
        ReleaseDatabaseConnection(temp);
    } catch (...) {
        RemoveTemp(temp);
        throw;
    }
    PutInPlace(temp, target);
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

std::string ImportDatabaseFile(const std::string& fileName)
{
    const std::string liveDb = GetDatabaseFileName();
    ReleaseDatabaseConnections();
    try {
        return ReplaceKeepingBackup(fileName, liveDb, liveDb + ".bak", [&](const std::string& copy) {
            std::string refusal = CheckProjectDatabase(copy, fileName);
            // A damaged file can have the right schema; the whole file is read
            // only here, so that the question before comes at once.
            return refusal.empty() ? CheckDatabaseIntact(copy, fileName) : refusal;
        });
    } catch (const TNotRegularFile& e) {
        // Replaced since it was looked at.
        return NotProjectDatabase(fileName, "it is " + e.Kind());
    }
}
