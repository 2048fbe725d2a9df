#include "uExportHelper.h"

#include "FilterExpression.h"
#include "SqliteConnection.h"
#include "uDatabase.h"
#include "uHelper.h"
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

std::string SystemError(int err)
{
    return std::strerror(err);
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
    TLinkList links;
    LoadCategoryLinks(liveDb, sourceId, entry.ID, links);
    for (auto& link : links) {
        link->profile_id = newId;
        link->link_category = categoryId;
        InsertLinkRecord(fileName, *link);
        link.reset();
    }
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

void CopyCategoryTree(const std::string& fileName, const std::string& liveDb, int sourceId, int newId,
                      TCategoryTree& tree)
{
    // Roots are the children of 0; a category that names itself as parent
    // is no root.
    CopyChildCategories(fileName, liveDb, sourceId, newId, tree, 0, 0);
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
    std::sort(tree.list.begin(), tree.list.end(),
              [](const TLinkCat& a, const TLinkCat& b) { return CompareCategoryIDs(a, b) < 0; });
    for (size_t i = 0; i < tree.list.size(); ++i)
        if (tree.list[i].category_parent != tree.list[i].ID)
            tree.children[tree.list[i].category_parent].push_back(i);
    DebugLog("---------------------------------");
    CopyCategoryTree(fileName, liveDb, sourceId, newId, tree);
}

// Copies `from` to `to` unless `to` exists. True when copied, false when a
// file of that name was there; throws when the copy fails, leaving no part
// of it behind.
bool CopyFileNoReplace(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw std::runtime_error("Cannot open \"" + from + "\": " + SystemError(errno));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        int err = errno;
        ::close(in);
        if (err == EEXIST)
            return false;
        throw std::runtime_error("Cannot create \"" + to + "\": " + SystemError(err));
    }
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                break;
            }
            done += w;
        }
        if (err)
            break;
    }
    if (!err && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && !err)
        err = errno;
    ::close(in);
    if (err) {
        ::unlink(to.c_str());
        throw std::runtime_error("Cannot copy \"" + from + "\" to \"" + to + "\": " + SystemError(err));
    }
    return true;
}

// A rename that fails when the target exists, also where the file system
// does not know RENAME_NOREPLACE.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

std::string NotProjectDatabase(const std::string& fileName)
{
    return "The file \"" + fileName + "\" is not a SEO Marvolent database file.";
}
}  // namespace

int CompareCategoryIDs(const TLinkCat& a, const TLinkCat& b)
{
    return a.ID < b.ID ? -1 : (a.ID > b.ID ? 1 : 0);
}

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
}

int LoadCategoryLinks(const std::string& fileName, int profileId, int categoryId, TLinkList& list)
{
    TTableCursor t;
    t.Open(fileName, "link_outgoing");
    t.ApplyFilter(ProfileFilter(profileId) + " AND link_category = " +
                  QuotedFilterValue(std::to_string(categoryId)));
    int count = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        auto link = std::make_unique<TLink>();
        ReadLinkColumns(t, *link);
        list.push_back(std::move(link));
        ++count;
    }
    t.ClearFilter();
    return count;
}

bool InsertLinkRecord(const std::string& fileName, const TLink& link)
{
    try {
        TTableCursor t;
        t.Open(fileName, "link_outgoing");
        t.Insert();
        WriteLinkColumns(t, link);
        t.Post();
        t.Refresh();
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string CheckProjectDatabase(const std::string& fileName)
{
    // Read the header first: SQLite would take an empty file for a new
    // database, and a file of another kind needs a plain answer.
    {
        // Non-blocking: a pipe must not hold the window until someone writes.
        int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return "Cannot open the file \"" + fileName + "\": " + SystemError(errno) + ".";
        char header[16] = {};
        ssize_t n = ::read(fd, header, sizeof header);
        ::close(fd);
        if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
            return NotProjectDatabase(fileName);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return NotProjectDatabase(fileName);
    }
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    bool readable = sqlite3_prepare_v2(db, "SELECT lower(name) FROM sqlite_schema WHERE type = 'table'", -1, &stmt,
                                       nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (readable && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    readable = readable && rc == SQLITE_DONE;
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (!readable)
        return NotProjectDatabase(fileName);
    for (const char* table : AllTables)
        if (std::find(names.begin(), names.end(), table) == names.end())
            return NotProjectDatabase(fileName);
    return "";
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
    const std::string backup = liveDb + ".bak";
    ReleaseDatabaseConnections();
    if (!RenameNoReplace(liveDb, backup))
        throw std::runtime_error("Unable to create backup file.");
    try {
        if (!CopyFileNoReplace(fileName, liveDb))
            throw std::runtime_error("Cannot create \"" + liveDb + "\": " + SystemError(EEXIST));
    } catch (const std::exception& e) {
        if (!RenameNoReplace(backup, liveDb))
            throw std::runtime_error(std::string(e.what()) + "\nThe previous database is kept as \"" + backup +
                                     "\".");
        throw std::runtime_error(std::string(e.what()) + "\nThe database in use was left as it was.");
    }
}
