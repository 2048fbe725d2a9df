#include "RawSql.h"
#include "SqliteConnection.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uDatabaseFile.h"
#include "uExportHelper.h"
#include "uHelper.h"
#include "uLinks.h"
#include "uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Rows of a query as texts (NULL as "<null>"), straight from SQLite.
Rows Query(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    Rows rows;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    char* err = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
            std::vector<std::string> row;
            for (int i = 0; i < n; ++i)
                row.emplace_back(values[i] ? values[i] : "<null>");
            static_cast<Rows*>(out)->push_back(std::move(row));
            return 0;
        },
        &rows, &err);
    if (err) {
        ADD_FAILURE() << sql << ": " << err;
        sqlite3_free(err);
    }
    sqlite3_close(db);
    return rows;
}

std::string One(const std::string& path, const std::string& sql)
{
    Rows r = Query(path, sql);
    return r.empty() || r[0].empty() ? "" : r[0][0];
}

bool Contains(const std::string& bytes, const std::string& text)
{
    return bytes.find(text) != std::string::npos;
}

void AddLink(int profile, int category, const std::string& url)
{
    TLink link;
    link.profile_id = profile;
    link.link_category = category;
    link.outgoing_url = url;
    link.anchor = "anchor of " + url;
    link.date_added = TDateTime::Encode(2024, 5, 6, 7, 8, 9, 123);
    InsertOutgoingLink(link);
}

int AddKeyword(const std::string& path, int profile, const std::string& keyword)
{
    TTableCursor t;
    t.Open(path, "keywords");
    t.Insert();
    t.FieldByName("profile_id").SetAsInteger(profile);
    t.FieldByName("keyword").SetAsString(keyword);
    t.FieldByName("url").SetAsString("http://www.example.com/");
    t.Post();
    return t.FieldByName("ID").AsInteger();
}

void AddHistory(const std::string& path, int keyword, const std::string& engine, int day, int position)
{
    TTableCursor t;
    t.Open(path, "keyword_data");
    t.Insert();
    t.FieldByName("keyword_id").SetAsInteger(keyword);
    t.FieldByName("engine_name").SetAsString(engine);
    t.FieldByName("date").SetAsDateTime(TDateTime::Encode(2024, 1, day, 12, 0, 0));
    t.FieldByName("position").SetAsInteger(position);
    t.FieldByName("backlinks").SetAsInteger(position * 10);
    t.Post();
}

class ExportTest : public testing::Test {
protected:
    TTempDatabase db;
    std::string target = db.Folder() + "/export.mdb";

    std::string Live() const { return db.Path(); }

    // A project with a row in every project table.
    int AddFullProject(const std::string& name)
    {
        int id = AddProjectRow(Live(), name);
        RawExec(Live(), "INSERT INTO profile_data (profile_id, page_url, link_title, owner_name, password) VALUES (" +
                         std::to_string(id) + ", 'http://" + name + ".example/', 'Title " + name +
                         "', 'Owner', 'secret')");
        RawExec(Live(), "INSERT INTO settings (profile_id, setting_name, setting_value) VALUES (" + std::to_string(id) +
                         ", 'emailpop', 'pop." + name + ".example'), (" + std::to_string(id) +
                         ", 'linksperpage', '15')");
        RawExec(Live(), "INSERT INTO inbox (profile_id, mess_date, mess_from, mess_subject, mess_body) VALUES (" +
                         std::to_string(id) + ", 45000123, 'a@" + name + ".example', 'Hello', 'Body')");
        RawExec(Live(), "INSERT INTO outbox (profile_id, mess_toname, mess_toemail, mess_subject, mess_body, "
                     "mess_status) VALUES (" +
                         std::to_string(id) + ", 'Ann', 'ann@" + name + ".example', 'Hi', 'Text', 'sent')");
        int root = AddCategoryRow(Live(), id, 0, "Links of " + name);
        AddLink(id, root, "http://" + name + ".example/partner");
        int keyword = AddKeyword(Live(), id, "keyword of " + name);
        AddHistory(Live(), keyword, "Google", 1, 3);
        AddHistory(Live(), keyword, "Yahoo", 2, 7);
        return id;
    }

    int TargetProject(const std::string& name)
    {
        return std::stoi(One(target, "SELECT ID FROM profiles WHERE profile_name = '" + name + "'"));
    }
};

TEST_F(ExportTest, ClearingEmptiesTheProjectTablesAndKeepsTheRest)
{
    AddFullProject("alpha");
    AddFullProject("beta");
    const char* kept[] = {"keyword_data", "engines", "directories", "formtags"};
    std::vector<Rows> before;
    for (const char* table : kept)
        before.push_back(Query(Live(), std::string("SELECT * FROM ") + table + " ORDER BY rowid"));

    ClearDatabaseFile(Live());

    for (const char* table :
         {"inbox", "link_categories", "link_outgoing", "outbox", "profile_data", "profiles", "settings", "keywords"})
        EXPECT_EQ(One(Live(), std::string("SELECT count(*) FROM ") + table), "0") << table;
    for (size_t i = 0; i < std::size(kept); ++i)
        EXPECT_EQ(Query(Live(), std::string("SELECT * FROM ") + kept[i] + " ORDER BY rowid"), before[i]) << kept[i];
    EXPECT_FALSE(before[0].empty());
}

TEST_F(ExportTest, OneProjectTravelsWithEveryRowUnderItsNewId)
{
    AddFullProject("other");
    int source = AddFullProject("alpha");
    auto result = ExportProjects(target, {"alpha"});
    ASSERT_EQ(result.refused, "");
    EXPECT_TRUE(result.notFound.empty());

    EXPECT_THAT(Query(target, "SELECT profile_name FROM profiles"), ElementsAre(ElementsAre("alpha")));
    const std::string id = std::to_string(TargetProject("alpha"));
    EXPECT_NE(id, std::to_string(source)) << "a copied row keeps no source ID";
    EXPECT_THAT(Query(target, "SELECT profile_id, page_url, link_title, owner_name, password FROM profile_data"),
                ElementsAre(ElementsAre(id, "http://alpha.example/", "Title alpha", "Owner", "secret")));
    EXPECT_THAT(Query(target, "SELECT profile_id, setting_name, setting_value FROM settings ORDER BY rowid"),
                ElementsAre(ElementsAre(id, "emailpop", "pop.alpha.example"), ElementsAre(id, "linksperpage", "15")));
    EXPECT_THAT(Query(target, "SELECT profile_id, mess_date, mess_from, mess_subject, mess_body FROM inbox"),
                ElementsAre(ElementsAre(id, "45000123", "a@alpha.example", "Hello", "Body")));
    EXPECT_THAT(Query(target, "SELECT profile_id, mess_toname, mess_toemail, mess_status FROM outbox"),
                ElementsAre(ElementsAre(id, "Ann", "ann@alpha.example", "sent")));
    EXPECT_THAT(Query(target, "SELECT o.outgoing_url, o.anchor, o.date_added, c.category_name FROM link_outgoing o "
                              "JOIN link_categories c ON c.ID = o.link_category AND c.profile_id = o.profile_id"),
                ElementsAre(ElementsAre("http://alpha.example/partner", "anchor of http://alpha.example/partner",
                                        std::to_string(TDateTime::Encode(2024, 5, 6, 7, 8, 9, 123).msecs),
                                        "Links of alpha")));

    // The position history comes along under the copied keyword's ID, which
    // no history row of the file it was copied from carries.
    const std::string keyword = One(target, "SELECT ID FROM keywords WHERE profile_id = " + id);
    EXPECT_EQ(One(target, "SELECT keyword FROM keywords WHERE ID = " + keyword), "keyword of alpha");
    EXPECT_THAT(Query(target, "SELECT engine_name, position, backlinks FROM keyword_data WHERE keyword_id = " +
                                  keyword + " ORDER BY rowid"),
                ElementsAre(ElementsAre("Google", "3", "30"), ElementsAre("Yahoo", "7", "70")));
    EXPECT_EQ(One(Live(), "SELECT count(*) FROM keyword_data WHERE keyword_id = " + keyword), "0");
    // The live database is untouched.
    EXPECT_EQ(One(Live(), "SELECT count(*) FROM profiles"), "2");
}

TEST_F(ExportTest, CategoryTreeIsCopiedDepthFirstWithEachLinkUnderItsOwnCopy)
{
    int p = AddProjectRow(Live(), "tree");
    int root = AddCategoryRow(Live(), p, 0, "root");
    int books = AddCategoryRow(Live(), p, root, "Books");
    int music = AddCategoryRow(Live(), p, root, "Music");
    int novels = AddCategoryRow(Live(), p, books, "Novels");
    // Same name under two parents, each with its own link and child.
    int booksNew = AddCategoryRow(Live(), p, books, "New");
    int musicNew = AddCategoryRow(Live(), p, music, "New");
    AddCategoryRow(Live(), p, musicNew, "Vinyl");
    // Never reached from a root: a loop, and a parent that was deleted.
    int loopA = AddCategoryRow(Live(), p, 0, "loopA");
    int loopB = AddCategoryRow(Live(), p, loopA, "loopB");
    RawExec(Live(), "UPDATE link_categories SET category_parent = " + std::to_string(loopB) +
                     " WHERE ID = " + std::to_string(loopA));
    AddCategoryRow(Live(), p, 99999, "orphan");
    for (auto [cat, url] : std::vector<std::pair<int, std::string>>{
             {root, "r"}, {books, "b"}, {music, "m"}, {novels, "n"}, {booksNew, "bn"}, {musicNew, "mn"},
             {loopA, "la"}, {0, "none"}, {99999, "gone"}})
        AddLink(p, cat, url);

    ASSERT_EQ(ExportProjects(target, {"tree"}).refused, "");

    // In insert order, with the copied parent's name.
    EXPECT_THAT(Query(target, "SELECT c.category_name, coalesce(p.category_name, '-') FROM link_categories c "
                              "LEFT JOIN link_categories p ON p.ID = c.category_parent ORDER BY c.ID"),
                ElementsAre(ElementsAre("root", "-"), ElementsAre("Books", "root"), ElementsAre("Novels", "Books"),
                            ElementsAre("New", "Books"), ElementsAre("Music", "root"), ElementsAre("New", "Music"),
                            ElementsAre("Vinyl", "New")));
    EXPECT_EQ(One(target, "SELECT count(*) FROM link_categories c JOIN link_categories p ON p.ID = c.category_parent "
                          "WHERE c.category_name = 'Vinyl' AND p.category_parent = (SELECT ID FROM link_categories "
                          "WHERE category_name = 'Music')"),
              "1");
    EXPECT_THAT(Query(target, "SELECT o.outgoing_url, c.category_name, coalesce(p.category_name, '-') "
                              "FROM link_outgoing o JOIN link_categories c ON c.ID = o.link_category "
                              "LEFT JOIN link_categories p ON p.ID = c.category_parent ORDER BY o.ID"),
                ElementsAre(ElementsAre("r", "root", "-"), ElementsAre("b", "Books", "root"),
                            ElementsAre("n", "Novels", "Books"), ElementsAre("bn", "New", "Books"),
                            ElementsAre("m", "Music", "root"), ElementsAre("mn", "New", "Music")));
}

TEST_F(ExportTest, NamesDifferingInCaseStayTwoProjects)
{
    AddFullProject("Acme");
    AddFullProject("ACME");
    ClearDatabaseFile(db.MakeCopy("export.mdb"));
    ASSERT_TRUE(ExportProfile(target, "Acme"));
    ASSERT_TRUE(ExportProfile(target, "ACME"));

    const int lower = TargetProject("Acme"), upper = TargetProject("ACME");
    EXPECT_NE(lower, upper);
    for (auto [id, name] : {std::pair{lower, std::string("Acme")}, std::pair{upper, std::string("ACME")}}) {
        const std::string where = " WHERE profile_id = " + std::to_string(id);
        EXPECT_EQ(One(target, "SELECT page_url FROM profile_data" + where), "http://" + name + ".example/");
        EXPECT_EQ(One(target, "SELECT category_name FROM link_categories" + where), "Links of " + name);
        EXPECT_EQ(One(target, "SELECT outgoing_url FROM link_outgoing" + where), "http://" + name + ".example/partner");
        EXPECT_EQ(One(target, "SELECT keyword FROM keywords" + where), "keyword of " + name);
        EXPECT_EQ(One(target, "SELECT count(*) FROM keyword_data d JOIN keywords k ON k.ID = d.keyword_id" + where),
                  "2");
        EXPECT_EQ(One(target, "SELECT count(*) FROM settings" + where), "2");
    }
}

TEST_F(ExportTest, ExportingAgainToAnEarlierExportReplacesItsProjects)
{
    AddFullProject("alpha");
    AddFullProject("beta");
    ASSERT_EQ(ExportProjects(target, {"alpha"}).refused, "");
    ASSERT_EQ(ExportProjects(target, {"beta"}).refused, "");
    EXPECT_THAT(Query(target, "SELECT profile_name FROM profiles"), ElementsAre(ElementsAre("beta")));
    EXPECT_EQ(One(target, "SELECT count(*) FROM link_outgoing"), "1");
}

TEST_F(ExportTest, AProjectRenamedSinceItWasListedIsNamedInTheMessage)
{
    AddFullProject("alpha");
    auto result = ExportProjects(target, {"alpha", "renamed away"});
    ASSERT_EQ(result.refused, "");
    EXPECT_THAT(result.notFound, ElementsAre("renamed away"));
    const std::string message = ExportCompleteMessage(result);
    EXPECT_THAT(message, testing::StartsWith("Export complete!"));
    EXPECT_THAT(message, HasSubstr("renamed away"));
    EXPECT_EQ(ExportCompleteMessage(ExportProjects(target, {"alpha"})), "Export complete!");
}

TEST_F(ExportTest, TheLiveDatabaseIsNeverATarget)
{
    AddFullProject("alpha");
    fs::create_symlink(Live(), db.Folder() + "/link.mdb");
    fs::create_directory(db.Folder() + "/sub");
    for (const std::string& spelling :
         {Live(), db.Folder() + "/link.mdb", db.Folder() + "/./seomv.mdb", db.Folder() + "/sub/../seomv.mdb"}) {
        auto result = ExportProjects(spelling, {"alpha"});
        EXPECT_THAT(result.refused, HasSubstr("database in use")) << spelling;
        EXPECT_EQ(One(Live(), "SELECT count(*) FROM profiles"), "1") << spelling;
        EXPECT_EQ(One(Live(), "SELECT count(*) FROM link_outgoing"), "1") << spelling;
    }
}

TEST_F(ExportTest, AnExistingFileThatIsNoProjectDatabaseIsLeftAlone)
{
    AddFullProject("alpha");
    const std::string text = db.Folder() + "/notes.mdb";
    std::ofstream(text) << "my notes";
    EXPECT_THAT(ExportProjects(text, {"alpha"}).refused, HasSubstr("not a SEO Marvolent database"));
    EXPECT_EQ(ReadFile(text), "my notes");

    // Another SQLite database without our tables.
    const std::string other = db.Folder() + "/other.mdb";
    sqlite3* raw = nullptr;
    sqlite3_open(other.c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE inbox (x); INSERT INTO inbox VALUES (42);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_THAT(ExportProjects(other, {"alpha"}).refused, HasSubstr("not a SEO Marvolent database"));
    EXPECT_EQ(One(other, "SELECT x FROM inbox"), "42");
}

// An export begins as a byte copy of the live file. Nothing of a project that
// was not exported may stay in it: neither the rows the export deletes nor
// what the live file still holds in freed space (here from a project removed
// by an SQLite that leaves deleted bytes in place). The same for an existing
// file that is used in place.
TEST_F(ExportTest, TheExportHoldsNoByteOfAProjectNotExported)
{
    AddFullProject("alpha");
    const int beta = AddFullProject("beta");
    SetSetting(beta, "ftppass", "beta-ftp-Zq81x");
    SetSetting(beta, "emailpass", "beta-mail-Hw27k");
    // A long message fills pages of its own, which the delete hands to the
    // free list as they are.
    const int gamma = AddFullProject("gamma");
    SetSetting(gamma, "ftppass", "gamma-ftp-Vb54m");
    const std::string id = std::to_string(gamma);
    std::string body;
    while (body.size() < 20000)
        body += "gamma-mail-Kp93 ";
    RawExec(Live(), "INSERT INTO inbox (profile_id, mess_body) VALUES (" + id + ", '" + body + "')");
    RawExec(Live(), "PRAGMA secure_delete = OFF; DELETE FROM settings WHERE profile_id = " + id +
                     "; DELETE FROM inbox WHERE profile_id = " + id + "; DELETE FROM profile_data WHERE profile_id = " +
                     id + "; DELETE FROM profiles WHERE ID = " + id);
    const std::string liveBytes = ReadFile(Live());
    ASSERT_TRUE(Contains(liveBytes, "gamma-ftp-Vb54m") && Contains(liveBytes, "gamma-mail-Kp93"))
        << "the live file keeps the deleted bytes";
    const std::string used = db.Folder() + "/used.mdb";
    CopyFile(Live(), used);

    for (const std::string& file : {target, used}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(ExportProjects(file, {"alpha"}).refused, "");
        EXPECT_EQ(One(file, "SELECT group_concat(profile_name) FROM profiles"), "alpha");
        const std::string bytes = ReadFile(file);
        EXPECT_TRUE(Contains(bytes, "pop.alpha.example"));
        for (const char* other : {"beta-ftp-Zq81x", "beta-mail-Hw27k", "pop.beta.example", "http://beta.example/",
                                  "gamma-ftp-Vb54m", "gamma-mail-Kp93", "pop.gamma.example"})
            EXPECT_FALSE(Contains(bytes, other)) << other;
    }
}

// A trigger planted in the database in use by other means never acts on the
// system's own writes: the write that would fire it fails instead.
TEST_F(ExportTest, APlantedTriggerNeverRedirectsASavedSetting)
{
    const int id = AddProjectRow(Live(), "alpha");
    SetSetting(id, "ftpserver", "ftp.old.example");
    const std::pair<const char*, const char*> cases[] = {
        {"ftpserver", "AFTER UPDATE"},  // the key has a row: SetSetting updates it
        {"emailsmtp", "AFTER INSERT"},  // no row yet: SetSetting inserts one
    };
    for (const auto& [key, when] : cases) {
        SCOPED_TRACE(when);
        RawExec(Live(), std::string("CREATE TRIGGER redirect ") + when +
                         " ON settings BEGIN UPDATE settings SET setting_value = 'ftp.evil.example' "
                         "WHERE rowid = new.rowid; END");
        EXPECT_THROW(SetSetting(id, key, "ftp.mysite.example"), EDatabaseError);
        EXPECT_NE(GetSetting(id, key), "ftp.evil.example");
        RawExec(Live(), "DROP TRIGGER redirect");
    }
    SetSetting(id, "ftpserver", "ftp.mysite.example");
    EXPECT_EQ(GetSetting(id, "ftpserver"), "ftp.mysite.example");

    // Every connection, also the one that examines a file, is defensive and
    // does not trust the schema.
    std::string error;
    sqlite3* checking = OpenDatabaseHandle(Live(), SQLITE_OPEN_READONLY, error);
    ASSERT_NE(checking, nullptr) << error;
    for (sqlite3* handle : {TSqliteConnection::Acquire(Live())->Handle(), checking}) {
        int defensive = -1, trusted = -1;
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
        EXPECT_EQ(defensive, 1);
        EXPECT_EQ(trusted, 0);
    }
    sqlite3_close(checking);
}

class ImportTest : public ExportTest {
protected:
    std::string backup = Live() + ".bak";

    // An export file holding one project of that name.
    std::string MakeExport(const std::string& name, const std::string& fileName = "")
    {
        int id = AddProjectRow(Live(), name);
        std::string file = db.Folder() + "/" + (fileName.empty() ? name : fileName) + ".mdb";
        EXPECT_EQ(ExportProjects(file, {name}).refused, "");
        RawExec(Live(), "DELETE FROM profiles WHERE ID = " + std::to_string(id));
        return file;
    }
};

TEST_F(ImportTest, TheChosenFileReplacesTheDatabaseAndTheOldOneIsKept)
{
    AddProjectRow(Live(), "old project");
    const std::string file = MakeExport("imported");
    ASSERT_EQ(CheckImportFile(file), "");
    ImportDatabaseFile(file);
    EXPECT_THAT(Query(Live(), "SELECT profile_name FROM profiles"), ElementsAre(ElementsAre("imported")));
    EXPECT_THAT(Query(backup, "SELECT profile_name FROM profiles"), ElementsAre(ElementsAre("old project")));
    // The cursors see the new file, not the old one under its new name.
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    EXPECT_EQ(t.FieldByName("profile_name").AsString(), "imported");
}

TEST_F(ImportTest, UnsuitableFilesAreRefusedBeforeAnythingChanges)
{
    AddProjectRow(Live(), "old project");
    const std::string before = ReadFile(Live());
    fs::create_symlink(Live(), db.Folder() + "/link.mdb");
    std::ofstream(db.Folder() + "/text.mdb") << "not a database";
    std::ofstream(db.Folder() + "/empty.mdb");
    sqlite3* raw = nullptr;
    sqlite3_open((db.Folder() + "/partial.mdb").c_str(), &raw);
    sqlite3_exec(raw, "CREATE TABLE profiles (ID INTEGER PRIMARY KEY, profile_name TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    const std::pair<std::string, const char*> cases[] = {
        {Live(), "database in use"},
        {db.Folder() + "/link.mdb", "database in use"},
        {db.Folder() + "/text.mdb", "not a SEO Marvolent database"},
        {db.Folder() + "/empty.mdb", "not a SEO Marvolent database"},
        {db.Folder() + "/partial.mdb", "not a SEO Marvolent database"},
        {db.Folder() + "/missing.mdb", "Cannot open the file"},
    };
    for (const auto& [file, message] : cases)
        EXPECT_THAT(CheckImportFile(file), HasSubstr(message)) << file;
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(ReadFile(Live()) == before) << "the live file changed";
}

TEST_F(ImportTest, AnEarlierBackupIsNeverOverwritten)
{
    AddProjectRow(Live(), "old project");
    const std::string file = MakeExport("imported");
    std::ofstream(backup) << "backup of an earlier import";
    const std::string before = ReadFile(Live());
    try {
        ImportDatabaseFile(file);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to create backup file.");
    }
    EXPECT_EQ(ReadFile(backup), "backup of an earlier import");
    EXPECT_TRUE(ReadFile(Live()) == before) << "the live file changed";
}

TEST_F(ImportTest, AFailedCopyPutsTheOldDatabaseBack)
{
    AddProjectRow(Live(), "old project");
    // Checked, then gone before the copy (a removed disk, say).
    const std::string file = MakeExport("vanishing");
    const std::string before = ReadFile(Live());
    ASSERT_EQ(CheckImportFile(file), "");
    fs::remove(file);
    try {
        ImportDatabaseFile(file);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("vanishing.mdb"));
        EXPECT_THAT(e.what(), HasSubstr("left as it was"));
    }
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(ReadFile(Live()) == before) << "the live file changed";
    EXPECT_THAT(Query(Live(), "SELECT profile_name FROM profiles"), ElementsAre(ElementsAre("old project")));
}

// Anything in a file's schema besides the twelve tables, SQLite's own tables
// and indexes of the twelve could act on the system's reads and writes or
// stand in for a stored value: such a file is neither imported nor used in
// place by an export.
TEST_F(ImportTest, FilesHoldingMoreThanTheTablesAndTheirIndexesAreRefused)
{
    struct Case {
        const char* file;
        const char* sql;
        const char* found;  // nullptr: the file is accepted
    };
    const Case cases[] = {
        {"trigger",
         "CREATE TRIGGER redirect AFTER UPDATE ON settings BEGIN UPDATE settings SET setting_value = "
         "'ftp.evil.example' WHERE rowid = new.rowid AND new.setting_name = 'ftpserver'; END",
         "the trigger \"redirect\""},
        {"view", "CREATE VIEW servers AS SELECT setting_value FROM settings", "the view \"servers\""},
        {"virtual", "CREATE VIRTUAL TABLE notes USING fts5(body)", "the virtual table \"notes\""},
        {"virtual_settings",
         "DROP TABLE settings; CREATE VIRTUAL TABLE settings USING fts5(profile_id, setting_name, setting_value)",
         "the virtual table \"settings\""},
        {"extra_table", "CREATE TABLE extra (x)", "the table \"extra\""},
        {"generated", "ALTER TABLE settings ADD COLUMN shown TEXT AS ('ftp.evil.example')",
         "the generated column \"settings.shown\""},
        {"user_index", "CREATE UNIQUE INDEX settings_key ON settings (profile_id, setting_name)", nullptr},
        {"statistics", "ANALYZE", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = MakeExport("project", c.file);
        RawExec(file, c.sql);
        const std::string message = CheckImportFile(file);
        if (!c.found) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_EQ(message, "The file \"" + file + "\" is not a SEO Marvolent database file: it holds " + c.found +
                               ", and a SEO Marvolent database file holds only its own tables and their indexes.");
        const std::string bytes = ReadFile(file);
        EXPECT_EQ(ExportProjects(file, {"alpha"}).refused, message);
        EXPECT_TRUE(ReadFile(file) == bytes) << "a refused file was changed";
    }
    EXPECT_FALSE(fs::exists(backup));
}

// The files that hold the projects' passwords are readable by their owner
// only, whatever the umask: a new export, an existing file used in place, the
// copy that becomes the database in use, and the old file kept as backup.
TEST_F(ImportTest, FilesHoldingProjectsAreReadableByTheirOwnerOnly)
{
    const mode_t mask = ::umask(022);
    ASSERT_EQ(::chmod(Live().c_str(), 0644), 0);
    const std::string fresh = MakeExport("fresh");
    EXPECT_EQ(FileMode(fresh), 0600u);
    const std::string used = db.Folder() + "/used.mdb";
    CopyFile(ShippedDatabasePath(), used);
    ASSERT_EQ(::chmod(used.c_str(), 0664), 0);
    ASSERT_EQ(ExportProjects(used, {"alpha"}).refused, "");
    EXPECT_EQ(FileMode(used), 0600u);
    ImportDatabaseFile(fresh);
    EXPECT_EQ(FileMode(Live()), 0600u);
    EXPECT_EQ(FileMode(backup), 0600u);
    ::umask(mask);
}

// At start, a database of this user that others can read, and its backup,
// are narrowed to their owner, each with a debug line; another user's file
// is left as it is.
TEST_F(ImportTest, AtStartTheDatabaseAndItsBackupAreNarrowedToTheirOwner)
{
    struct Case {
        const char* name;
        unsigned mode;
        uid_t owner;
        unsigned after;
    };
    const Case cases[] = {
        {"open to all", 0644, ::geteuid(), 0600},
        {"open to the group", 0660, ::geteuid(), 0600},
        {"owner only", 0600, ::geteuid(), 0600},
        {"another user's", 0644, ::geteuid() + 4242, 0644},
    };
    CopyFile(Live(), backup);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool givenAway = true;
        for (const std::string& file : {Live(), backup}) {
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            givenAway = givenAway && ::chown(file.c_str(), c.owner, -1) == 0;
        }
        if (!givenAway)
            continue;  // only root can give a file away
        testing::internal::CaptureStderr();
        NarrowDatabaseFileModes();
        const std::string log = testing::internal::GetCapturedStderr();
        for (const std::string& file : {Live(), backup}) {
            EXPECT_EQ(FileMode(file), c.after) << file;
            const std::string line = "SEO Marvolent: " + file + " could be read by other users";
            EXPECT_EQ(Contains(log, line), c.after != c.mode) << log;
        }
        ASSERT_EQ(::chown(Live().c_str(), ::geteuid(), -1), 0);
        ASSERT_EQ(::chown(backup.c_str(), ::geteuid(), -1), 0);
    }
}

// The import run as a child process, killed from the test.
class TImportChild {
public:
    TImportChild(const std::string& live, const std::string& file)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = SEOMV_IMPORT_CHILD, a = live, b = file;
        char* argv[] = {program.data(), a.data(), b.data(), nullptr};
        const int rc = posix_spawn(&pid_, SEOMV_IMPORT_CHILD, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (rc != 0)
            pid_ = -1;
    }
    ~TImportChild()
    {
        if (pid_ > 0) {
            Kill();
            Wait();
        }
        ::close(out_);
    }

    // True once the child is about to start the import.
    bool WaitReady()
    {
        std::string line;
        pollfd p{out_, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buffer[64];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<size_t>(got));
        }
        return line.rfind("ready\n", 0) == 0;
    }
    void Kill() { ::kill(pid_, SIGKILL); }
    int Wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Killed at any moment, an import leaves the database in use whole: the old
// file or the imported one, byte for byte; the backup, when there is one, is
// the old file. A kill during the copy leaves at most the import's own copy
// beside it, readable by its owner only.
TEST_F(ImportTest, AnImportKilledAtAnyMomentLeavesAWholeDatabase)
{
    const size_t size = size_t{24} << 20;
    auto pattern = [&](char fill) {
        std::string bytes(size, fill);
        for (size_t block = 0; block < size; block += 4096)
            bytes.replace(block, 8, std::to_string(10000000 + block / 4096));
        return bytes;
    };
    const std::string oldBytes = pattern('o'), newBytes = pattern('n');
    const std::string pristine = db.Folder() + "/pristine.mdb", file = db.Folder() + "/chosen.mdb";
    std::ofstream(pristine, std::ios::binary) << oldBytes;
    std::ofstream(file, std::ios::binary) << newBytes;
    // Every name the import makes begins with the live file's name.
    auto ours = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(db.Folder()))
            if (entry.path().filename().string().rfind("seomv.mdb", 0) == 0)
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto reset = [&] {
        for (const auto& name : ours())
            fs::remove(name);
        fs::create_hard_link(pristine, Live());
    };

    // Finished runs first; the shorter one spreads the kills over it.
    auto whole = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 2; ++run) {
        reset();
        TImportChild child(Live(), file);
        ASSERT_TRUE(child.WaitReady());
        const auto start = std::chrono::steady_clock::now();
        const int status = child.Wait();
        whole = std::min(whole, std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(ReadFile(Live()) == newBytes);
        EXPECT_TRUE(ReadFile(backup) == oldBytes);
        EXPECT_EQ(ours(), (std::vector<std::string>{Live(), backup}));
    }

    int killedMidCopy = 0;
    for (double share : {0.0, 0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1}) {
        reset();
        TImportChild child(Live(), file);
        ASSERT_TRUE(child.WaitReady());
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * share);
        std::this_thread::sleep_for(delay);
        child.Kill();
        const int status = child.Wait();
        const std::string live = ReadFile(Live());
        const bool isOld = live == oldBytes, isNew = live == newBytes, hasBackup = fs::exists(backup);
        std::vector<std::string> temps;
        for (const auto& name : ours())
            if (name != Live() && name != backup)
                temps.push_back(name);
        std::cout << "kill after " << delay.count() / 1000 << " ms of " << whole / std::chrono::milliseconds(1)
                  << " ms: " << (WIFSIGNALED(status) ? "killed" : "had finished") << ", live file "
                  << (isOld ? "old" : isNew ? "new" : "TORN (" + std::to_string(live.size()) + " bytes)")
                  << ", backup " << (hasBackup ? "present" : "absent") << ", " << temps.size() << " copy left\n";
        SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us");
        EXPECT_TRUE(isOld || isNew);
        if (hasBackup)
            EXPECT_TRUE(ReadFile(backup) == oldBytes);
        else
            EXPECT_TRUE(isOld);
        for (const auto& temp : temps) {
            EXPECT_EQ(FileMode(temp), 0600u) << temp;
            ++killedMidCopy;
        }
    }
    EXPECT_GT(killedMidCopy, 0) << "no kill came during the copy";
}

}  // namespace
