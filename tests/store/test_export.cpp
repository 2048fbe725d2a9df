#include "RawSql.h"
#include "RunawayCopyGuard.h"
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
#include <functional>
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

    // The file in use and the projects it holds; making an export adds and
    // removes a project, so its bytes do not stay the same.
    std::pair<ino_t, std::string> InUse() const
    {
        struct stat st {};
        ::stat(Live().c_str(), &st);
        return {st.st_ino, One(Live(), "SELECT group_concat(profile_name) FROM profiles")};
    }

    // A refused import: the database in use as it was, no backup, no copy.
    void ExpectNothingChanged(const std::pair<ino_t, std::string>& before) const
    {
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_EQ(InUse(), before) << "the database in use changed";
        for (const auto& entry : fs::directory_iterator(db.Folder()))
            EXPECT_EQ(entry.path().filename().string().find(".import-"), std::string::npos) << entry.path();
    }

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
    ASSERT_EQ(ImportDatabaseFile(file), "");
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
        FAIL() << "no error: " << ImportDatabaseFile(file);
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
        FAIL() << "no error: " << ImportDatabaseFile(file);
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
    const std::string tail = ", and a SEO Marvolent database file holds only its own tables and their indexes";
    const Case cases[] = {
        {"trigger",
         "CREATE TRIGGER redirect AFTER UPDATE ON settings BEGIN UPDATE settings SET setting_value = "
         "'ftp.evil.example' WHERE rowid = new.rowid AND new.setting_name = 'ftpserver'; END",
         "it holds the trigger \"redirect\""},
        {"view", "CREATE VIEW servers AS SELECT setting_value FROM settings", "it holds the view \"servers\""},
        {"virtual", "CREATE VIRTUAL TABLE notes USING fts5(body)", "it holds the virtual table \"notes\""},
        {"virtual_settings",
         "DROP TABLE settings; CREATE VIRTUAL TABLE settings USING fts5(profile_id, setting_name, setting_value)",
         "it holds the virtual table \"settings\""},
        {"extra_table", "CREATE TABLE extra (x)", "it holds the table \"extra\""},
        {"generated", "ALTER TABLE settings ADD COLUMN shown TEXT AS ('ftp.evil.example')",
         "it holds the generated column \"settings.shown\""},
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
        EXPECT_EQ(message, "The file \"" + file + "\" is not a SEO Marvolent database file: " + c.found + tail + ".");
        const std::string bytes = ReadFile(file);
        EXPECT_EQ(ExportProjects(file, {"alpha"}).refused, message);
        EXPECT_TRUE(ReadFile(file) == bytes) << "a refused file was changed";
    }
    EXPECT_FALSE(fs::exists(backup));
}

// A file is imported, or used in place by an export, only when its schema is
// exactly the one the program makes: each of these left the program unable
// to store projects or settings once it was the database in use. The
// message names the first difference.
TEST_F(ImportTest, FilesWhoseSchemaIsNotExactlyOursAreRefused)
{
    struct Case {
        const char* file;
        const char* sql;
        const char* difference;
    };
    const Case cases[] = {
        {"renamed_column", "ALTER TABLE profiles RENAME COLUMN profile_name TO name",
         "its table \"profiles\" has the column \"name\" where SEO Marvolent's has \"profile_name\""},
        {"extra_column", "ALTER TABLE settings ADD COLUMN note TEXT",
         "its table \"settings\" has the column \"note\", which SEO Marvolent's has not"},
        {"missing_column", "ALTER TABLE profile_data DROP COLUMN owner_name",
         "its table \"profile_data\" has no column \"owner_name\""},
        {"other_type", "DROP TABLE formtags; CREATE TABLE formtags (tag_name INTEGER, tag_value TEXT)",
         "the column \"formtags.tag_name\" is of type \"INTEGER\", where SEO Marvolent's is of type \"TEXT\""},
        {"not_null", "DROP TABLE formtags; CREATE TABLE formtags (tag_name TEXT NOT NULL, tag_value TEXT)",
         "the column \"formtags.tag_name\" must not be empty, where SEO Marvolent's may"},
        {"check",
         "DROP TABLE profiles; CREATE TABLE profiles (ID INTEGER PRIMARY KEY AUTOINCREMENT, profile_name TEXT "
         "CHECK (length(profile_name) < 5))",
         "its table \"profiles\" is not made as SEO Marvolent makes it: it reads \"..., profile_name TEXT CHECK "
         "(length(profile_name) < 5))\" where SEO Marvolent's reads \"... profile_name TEXT )\""},
        {"collation", "DROP TABLE formtags; CREATE TABLE formtags (tag_name TEXT COLLATE NOCASE, tag_value TEXT)",
         "its table \"formtags\" is not made as SEO Marvolent makes it: it reads \"...tags (tag_name TEXT COLLATE "
         "NOCASE, tag_value TEXT)\" where SEO Marvolent's reads \"...gs ( tag_name TEXT, tag_value TEXT )\""},
        {"unique_constant", "CREATE UNIQUE INDEX ux ON profiles ((1))",
         "it holds the index \"ux\", which SEO Marvolent does not make"},
        {"without_rowid",
         "DROP TABLE profiles; CREATE TABLE profiles (ID INTEGER PRIMARY KEY, profile_name TEXT) WITHOUT ROWID",
         "its table \"profiles\" is a WITHOUT ROWID table"},
        {"strict", "DROP TABLE formtags; CREATE TABLE formtags (tag_name TEXT, tag_value TEXT) STRICT",
         "its table \"formtags\" is a STRICT table"},
        {"default_function",
         "DROP TABLE outbox; CREATE TABLE outbox (ID INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER, "
         "mess_toname TEXT, mess_toemail TEXT, mess_subject TEXT, mess_body TEXT, mess_status TEXT DEFAULT "
         "(random()))",
         "the column \"outbox.mess_status\" has the default random(), where SEO Marvolent's has 'outbox'"},
        {"partial_index",
         "DROP INDEX settings_profile; CREATE INDEX settings_profile ON settings (profile_id) WHERE profile_id > 1",
         "its index \"settings_profile\" is not made as SEO Marvolent makes it: it reads \"...ttings (profile_id) "
         "WHERE profile_id > 1\" where SEO Marvolent's reads nothing more"},
        {"other_partial_index", "CREATE INDEX settings_few ON settings (profile_id) WHERE profile_id > 1",
         "it holds the index \"settings_few\", which SEO Marvolent does not make"},
        {"missing_index", "DROP INDEX keywords_profile", "it has no index \"keywords_profile\""},
        {"user_index", "CREATE UNIQUE INDEX settings_key ON settings (profile_id, setting_name)",
         "it holds the index \"settings_key\", which SEO Marvolent does not make"},
    };
    AddProjectRow(Live(), "old project");
    const auto before = InUse();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = MakeExport("project", c.file);
        RawExec(file, c.sql);
        const std::string message =
            "The file \"" + file + "\" is not a SEO Marvolent database file: " + c.difference + ".";
        EXPECT_EQ(CheckImportFile(file), message);
        EXPECT_EQ(ImportDatabaseFile(file), message);
        const std::string bytes = ReadFile(file);
        EXPECT_EQ(ExportProjects(file, {"old project"}).refused, message);
        EXPECT_TRUE(ReadFile(file) == bytes) << "a refused file was changed";
    }
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(InUse(), before) << "the database in use changed";

    // What the program makes itself passes: the shipped file and an export.
    EXPECT_EQ(CheckImportFile(ShippedDatabasePath()), "");
    const std::string clean = MakeExport("clean");
    EXPECT_EQ(ImportDatabaseFile(clean), "");
    EXPECT_THAT(Query(Live(), "SELECT profile_name FROM profiles"), ElementsAre(ElementsAre("clean")));
}

// The import judges the copy that takes the live name, made of the chosen
// file's own bytes: not what SQLite reads through a log beside the file, and
// not the file as it was when the question was asked.
TEST_F(ImportTest, TheCopyThatTakesTheLiveNameIsWhatIsJudged)
{
    AddProjectRow(Live(), "old project");
    const auto before = InUse();
    const std::string trigger =
        "CREATE TRIGGER redirect AFTER UPDATE ON settings BEGIN UPDATE settings SET setting_value = "
        "'ftp.evil.example' WHERE rowid = new.rowid; END";
    const std::string refusal = "it holds the trigger \"redirect\"";

    // The trigger stands in the file itself; a write-ahead log beside it
    // drops it, so that SQLite, reading through the log, sees none.
    auto hideInLog = [&](const std::string& file, bool rollbackHeader) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(raw, ("PRAGMA journal_mode = WAL; " + trigger +
                                     "; PRAGMA wal_checkpoint(TRUNCATE); DROP TRIGGER redirect;")
                                        .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        ASSERT_TRUE(fs::exists(file + "-wal"));
        if (rollbackHeader) {  // the file claims no log, SQLite still reads it
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(18);
            f.write("\1\1", 2);
        }
    };
    struct Case {
        const char* file;
        bool rollbackHeader;
        const char* found;
    };
    const Case cases[] = {
        {"log_mode", false, "it is in write-ahead log mode"},
        {"log_beside", true, "it holds the trigger \"redirect\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = MakeExport("project", c.file);
        hideInLog(file, c.rollbackHeader);
        EXPECT_THAT(Query(file, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'"),
                    ElementsAre(ElementsAre("0")))
            << "SQLite reads through the log";
        fs::remove(file + "-shm");
        EXPECT_THAT(CheckImportFile(file), HasSubstr(c.found));
        EXPECT_THAT(ImportDatabaseFile(file), HasSubstr(c.found));
        EXPECT_FALSE(fs::exists(file + "-shm")) << "the check left a file beside the chosen one";
    }

    // Clean when first looked at, replaced while the question is open.
    const std::string file = MakeExport("project", "replaced");
    ASSERT_EQ(CheckImportFile(file), "");
    RawExec(file, trigger);
    EXPECT_EQ(ImportDatabaseFile(file), "The file \"" + file + "\" is not a SEO Marvolent database file: " + refusal +
                                            ", and a SEO Marvolent database file holds only its own tables and their "
                                            "indexes.");

    ExpectNothingChanged(before);
}

// The chosen file is opened once for the copy, without blocking, and only a
// regular file is copied: swapped after the first look for a named pipe, a
// link to an endless device or a socket, it is refused at once, nothing left
// behind.
TEST_F(ImportTest, AFileSwappedForAPipeADeviceOrASocketIsRefusedAtOnce)
{
    AddProjectRow(Live(), "old project");
    const auto before = InUse();
    enum TSwap { Pipe, EndlessDevice, Socket };
    const struct {
        const char* name;
        TSwap swap;
        const char* kind;
    } cases[] = {
        {"named pipe", Pipe, "a named pipe"},
        {"link to an endless device", EndlessDevice, "a character device"},
        {"socket", Socket, "a socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = MakeExport("project", "swapped");
        ASSERT_EQ(CheckImportFile(file), "");
        fs::remove(file);
        switch (c.swap) {
        case Pipe:
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            break;
        case EndlessDevice:
            fs::create_symlink("/dev/zero", file);
            break;
        case Socket:
            ASSERT_TRUE(MakeSocketFile(file));
            break;
        }
        {
            TRunawayCopyGuard guard(file, 64 << 20, 5000);
            EXPECT_EQ(ImportDatabaseFile(file), "The file \"" + file +
                                                    "\" is not a SEO Marvolent database file: it is " + c.kind + ".");
            EXPECT_FALSE(guard.Fired()) << "the import waited on the pipe";
        }
        fs::remove(file);
        ExpectNothingChanged(before);
    }
}

// A file of the program's own schema can still be damaged: here an index
// whose entries lead to the wrong rows, so that a project's settings would
// look empty once the file is in use. SQLite's own check of the copy refuses
// it; the check before the question stays quick and lets it pass.
TEST_F(ImportTest, ADamagedFileIsRefusedAndACleanOneStillImports)
{
    AddProjectRow(Live(), "old project");
    const std::string file = MakeExport("project", "damaged");
    const std::string id = One(file, "SELECT ID FROM profiles");
    RawExec(file, "INSERT INTO settings (profile_id, setting_name, setting_value) VALUES (" + id +
                      ", 'emailpop', 'pop.example'), (" + id + ", 'ftphost', 'ftp.example')");
    RawExec(file, "DROP INDEX settings_profile; CREATE INDEX settings_profile ON settings (setting_name); "
                  "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX settings_profile ON "
                  "settings (profile_id)' WHERE name = 'settings_profile'");
    ASSERT_EQ(One(file, "SELECT count(*) FROM settings WHERE profile_id = " + id), "0") << "the damage shows";
    ASSERT_EQ(One(file, "SELECT count(*) FROM settings"), "2");
    const auto before = InUse();

    EXPECT_EQ(CheckImportFile(file), "");
    const std::string refusal = ImportDatabaseFile(file);
    EXPECT_THAT(refusal, testing::StartsWith("The file \"" + file + "\" is damaged, so it cannot serve as a SEO "
                                             "Marvolent database file. SQLite's check of it reports \"row "));
    EXPECT_THAT(refusal, testing::EndsWith(" missing from index settings_profile\"."));
    ExpectNothingChanged(before);

    EXPECT_EQ(ImportDatabaseFile(MakeExport("clean")), "");
    EXPECT_EQ(One(Live(), "SELECT group_concat(profile_name) FROM profiles"), "clean");
}

// Damage to the file's pages comes from SQLite under the heading "*** in
// database main ***"; the message quotes the complaint without it.
TEST_F(ImportTest, ADamagedPageIsQuotedWithoutSQLitesHeading)
{
    AddProjectRow(Live(), "old project");
    const std::string file = MakeExport("project", "free pages");
    RawExec(file, "INSERT INTO settings (profile_id, setting_name, setting_value) VALUES (1, 'pad', "
                  "randomblob(40000)); DELETE FROM settings WHERE setting_name = 'pad'");
    // The header forgets the free pages: they now belong to nothing.
    std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 40u);
    ASSERT_NE(bytes.substr(36, 4), std::string(4, '\0')) << "the file has free pages";
    bytes.replace(32, 8, std::string(8, '\0'));
    WriteFile(file, bytes);
    const auto before = InUse();

    EXPECT_EQ(CheckImportFile(file), "");
    const std::string refusal = ImportDatabaseFile(file);
    EXPECT_THAT(refusal, testing::StartsWith("The file \"" + file + "\" is damaged, so it cannot serve as a SEO "
                                             "Marvolent database file. SQLite's check of it reports \"Page "));
    EXPECT_THAT(refusal, testing::EndsWith(" is never used\"."));
    EXPECT_THAT(refusal, testing::Not(testing::HasSubstr("***")));
    ExpectNothingChanged(before);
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
    ASSERT_EQ(ImportDatabaseFile(fresh), "");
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

// A link named like the backup passes no change of mode on to the file it
// points to, which may be anybody's.
TEST_F(ImportTest, ALinkNamedLikeTheBackupPassesNoModeOn)
{
    const std::string elsewhere = db.Folder() + "/elsewhere.txt";
    WriteFile(elsewhere, "not ours to narrow");
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
    fs::create_symlink(elsewhere, backup);
    testing::internal::CaptureStderr();
    NarrowDatabaseFileModes();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileMode(elsewhere), 0644u);
    EXPECT_TRUE(fs::is_symlink(backup));
    EXPECT_FALSE(Contains(log, backup)) << log;
}

// Names planted beside a file, to see which of them a cleanup removes.
enum class TPlant { File, Link, Folder, OtherUsers };
struct TPlanted {
    std::string name;
    TPlant kind;
    bool removed;  // expected of the cleanup
};

// Links lead to `elsewhere`. A file cannot be given to another user without
// root: then it is not planted, and Planted() says so.
void Plant(const std::vector<TPlanted>& plants, const std::string& elsewhere)
{
    for (const auto& p : plants) {
        switch (p.kind) {
        case TPlant::File:
            WriteFile(p.name, "copy");
            break;
        case TPlant::Link:
            fs::create_symlink(elsewhere, p.name);
            break;
        case TPlant::Folder:
            fs::create_directory(p.name);
            break;
        case TPlant::OtherUsers:
            WriteFile(p.name, "copy");
            if (::chown(p.name.c_str(), ::geteuid() + 4242, -1) != 0)
                fs::remove(p.name);
            break;
        }
    }
}

bool Planted(const TPlanted& p)
{
    return p.kind != TPlant::OtherUsers || fs::exists(p.name) || p.removed;
}

// What an import stopped part-way leaves beside the database in use goes at
// the next start: its copies, and the old file's backup name when that is
// still a second name of the database in use (it would change with it and
// block the next import). Nothing else is touched, and no link is followed.
TEST_F(ImportTest, AtStartWhatAnUnfinishedImportLeftIsRemoved)
{
    AddProjectRow(Live(), "old project");
    const std::string elsewhere = db.Folder() + "/elsewhere.txt";
    WriteFile(elsewhere, "keep me");
    const std::vector<TPlanted> cases = {
        {Live() + ".import-Ab3xY9", TPlant::File, true},
        {Live() + ".import-000000", TPlant::File, true},
        {Live() + ".import-Lnk123", TPlant::Link, false},
        {Live() + ".import-Dir123", TPlant::Folder, false},
        {Live() + ".import-OtherU", TPlant::OtherUsers, false},
        {Live() + ".import-short", TPlant::File, false},
        {Live() + ".import-Ab3xY9.txt", TPlant::File, false},
        {db.Folder() + "/other.mdb.import-Ab3xY9", TPlant::File, false},
    };
    Plant(cases, elsewhere);
    fs::create_hard_link(Live(), backup);
    const std::string liveBytes = ReadFile(Live());

    testing::internal::CaptureStderr();
    RemoveImportLeftovers();
    const std::string log = testing::internal::GetCapturedStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Planted(c))
            continue;
        EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), !c.removed);
        EXPECT_EQ(Contains(log, c.name + " was the copy of an import that did not finish"), c.removed) << log;
    }
    EXPECT_EQ(ReadFile(elsewhere), "keep me");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(Contains(log, backup + " was a second name of the database in use")) << log;
    EXPECT_TRUE(ReadFile(Live()) == liveBytes) << "the database in use changed";
    EXPECT_EQ(One(Live(), "SELECT group_concat(profile_name) FROM profiles"), "old project");

    // A backup that is a file of its own, or a link, stays.
    for (bool link : {false, true}) {
        if (link)
            fs::create_symlink(Live(), backup);
        else
            CopyFile(Live(), backup);
        RemoveImportLeftovers();
        EXPECT_TRUE(fs::exists(fs::symlink_status(backup))) << link;
        EXPECT_TRUE(ReadFile(Live()) == liveBytes);
        fs::remove(backup);
    }

    // Nothing blocks the next import any more.
    fs::create_hard_link(Live(), backup);
    RemoveImportLeftovers();
    EXPECT_EQ(ImportDatabaseFile(MakeExport("imported")), "");
    EXPECT_EQ(One(Live(), "SELECT group_concat(profile_name) FROM profiles"), "imported");
}

// An import or an export run as a child process, killed from the test.
class TFileChild {
public:
    explicit TFileChild(std::vector<std::string> args)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), SEOMV_FILE_CHILD);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, SEOMV_FILE_CHILD, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (rc != 0)
            pid_ = -1;
    }
    ~TFileChild()
    {
        if (pid_ > 0) {
            Kill();
            Wait();
        }
        ::close(out_);
    }

    // True once the child is about to start its work.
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

// Kills a child at moments spread over the time a whole run takes, from its
// start to a little after its end; `check` judges what each kill left.
void KillAtEveryMoment(const std::function<void()>& reset, const std::function<std::vector<std::string>()>& args,
                       const std::function<void(bool killed)>& check)
{
    auto whole = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 2; ++run) {  // finished runs; the shorter one sets the pace
        reset();
        TFileChild child(args());
        ASSERT_TRUE(child.WaitReady());
        const auto start = std::chrono::steady_clock::now();
        const int status = child.Wait();
        whole = std::min(whole, std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        check(false);
    }
    for (double share : {0.0, 0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1}) {
        reset();
        TFileChild child(args());
        ASSERT_TRUE(child.WaitReady());
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * share);
        std::this_thread::sleep_for(delay);
        child.Kill();
        const int status = child.Wait();
        std::cout << "kill after " << delay.count() / 1000 << " ms of " << whole / std::chrono::milliseconds(1)
                  << " ms: " << (WIFSIGNALED(status) ? "killed" : "had finished") << ": ";
        SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us");
        check(WIFSIGNALED(status));
    }
}

// A database of the program's schema, about 24 MB, of one project named
// `project` whose mail is random text.
void MakeBigDatabase(const std::string& path, const std::string& project)
{
    CopyFile(ShippedDatabasePath(), path);
    RawExec(path, "INSERT INTO profiles (profile_name) VALUES ('" + project +
                      "'); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240) "
                      "INSERT INTO inbox (profile_id, mess_body) SELECT (SELECT max(ID) FROM profiles), "
                      "hex(randomblob(50000)) FROM n");
}

// Killed at any moment, an import leaves the database in use whole: the old
// file or the imported one, byte for byte; the backup, when there is one, is
// the old file. A kill during the copy leaves at most the import's own copy
// beside it, readable by its owner only, and the next start removes it, as it
// removes a backup name that is still the database in use.
TEST_F(ImportTest, AnImportKilledAtAnyMomentLeavesAWholeDatabase)
{
    const std::string pristine = db.Folder() + "/pristine.mdb", file = db.Folder() + "/chosen.mdb";
    MakeBigDatabase(pristine, "old");
    MakeBigDatabase(file, "new");
    const std::string oldBytes = ReadFile(pristine), newBytes = ReadFile(file);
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
    int copiesLeft = 0;
    KillAtEveryMoment(reset, [&] { return std::vector<std::string>{"import", Live(), file}; },
                      [&](bool killed) {
                          const std::string live = ReadFile(Live());
                          const bool isOld = live == oldBytes, isNew = live == newBytes,
                                     hasBackup = fs::exists(backup);
                          std::vector<std::string> copies;
                          for (const auto& name : ours())
                              if (name != Live() && name != backup)
                                  copies.push_back(name);
                          std::cout << "live file "
                                    << (isOld ? "old" : isNew ? "new" : "TORN (" + std::to_string(live.size()) + ")")
                                    << ", backup " << (hasBackup ? "present" : "absent") << ", " << copies.size()
                                    << " copy left\n";
                          if (!killed) {
                              EXPECT_TRUE(isNew);
                              EXPECT_TRUE(ReadFile(backup) == oldBytes);
                              EXPECT_TRUE(copies.empty());
                              return;
                          }
                          EXPECT_TRUE(isOld || isNew);
                          if (hasBackup)
                              EXPECT_TRUE(ReadFile(backup) == oldBytes);
                          else
                              EXPECT_TRUE(isOld);
                          for (const auto& copy : copies) {
                              EXPECT_EQ(FileMode(copy), 0600u) << copy;
                              ++copiesLeft;
                          }
                          // The next start.
                          RemoveImportLeftovers();
                          struct stat liveSt {}, backupSt {};
                          ::stat(Live().c_str(), &liveSt);
                          const bool linked =
                              ::stat(backup.c_str(), &backupSt) == 0 && backupSt.st_ino == liveSt.st_ino;
                          EXPECT_FALSE(linked) << "the backup is still the database in use";
                          for (const auto& name : ours())
                              EXPECT_TRUE(name == Live() || name == backup) << name << " left after the start";
                          EXPECT_TRUE(ReadFile(Live()) == live) << "the start changed the database in use";
                      });
    EXPECT_GT(copiesLeft, 0) << "no kill came during the copy";
}

// Killed at any moment, an export leaves the chosen name as it was (absent,
// or the earlier export) or holding the complete export: never a torn file,
// nor one that still holds every project. What it leaves beside the name is
// owner-only and goes at the next export to that name.
TEST_F(ExportTest, AnExportKilledAtAnyMomentLeavesTheChosenNameAsItWasOrComplete)
{
    const std::string pristine = db.Folder() + "/pristine.mdb";
    MakeBigDatabase(pristine, "big");
    const std::string other = std::to_string(AddProjectRow(pristine, "other"));
    RawExec(pristine, "INSERT INTO settings (profile_id, setting_name, setting_value) VALUES (" + other +
                          ", 'ftppass', 'other-secret-Qx71')");
    CopyFile(pristine, Live());
    ASSERT_EQ(ExportProjects(target, {"other"}).refused, "");
    const std::string earlier = ReadFile(target);
    const std::string earlierCopy = db.Folder() + "/earlier.mdb";
    CopyFile(target, earlierCopy);

    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "onto an earlier export" : "to a new name");
        auto exportFiles = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(db.Folder()))
                if (entry.path().filename().string().rfind("export.mdb", 0) == 0 && entry.path() != target)
                    names.push_back(entry.path().string());
            return names;
        };
        auto reset = [&] {
            for (const auto& name : exportFiles())
                fs::remove(name);
            fs::remove(target);
            if (existing)
                CopyFile(earlierCopy, target);
        };
        int asItWas = 0, complete = 0;
        KillAtEveryMoment(reset, [&] { return std::vector<std::string>{"export", Live(), target, "big"}; },
                          [&](bool killed) {
                              const bool present = fs::exists(target);
                              const std::string bytes = present ? ReadFile(target) : "";
                              const bool unchanged = existing ? present && bytes == earlier : !present;
                              bool whole = false;
                              if (present && !unchanged)
                                  whole = One(target, "SELECT group_concat(profile_name) FROM profiles") == "big" &&
                                          One(target, "SELECT count(*) FROM inbox") == "240" &&
                                          !Contains(bytes, "other-secret-Qx71") && FileMode(target) == 0600u;
                              std::cout << "chosen name " << (unchanged ? "as it was" : whole ? "complete" : "BROKEN")
                                        << ", " << exportFiles().size() << " unfinished file(s) beside it\n";
                              EXPECT_TRUE(unchanged || whole);
                              EXPECT_TRUE(killed || whole);
                              (unchanged ? asItWas : complete) += killed;
                              for (const auto& name : exportFiles())
                                  EXPECT_EQ(FileMode(name), 0600u) << name;
                              // What the next export to that name does first.
                              RemoveExportLeftovers(target);
                              EXPECT_THAT(exportFiles(), testing::IsEmpty());
                          });
        EXPECT_GT(asItWas, 0) << "no kill came before the export was complete";
    }
}

// A stopped export leaves its copy, and perhaps the copy's journal, beside
// the chosen name, holding every project for a while. The next export to
// that name removes them, and nothing else: no link is followed, and what
// other names or other users left stays.
TEST_F(ExportTest, AnExportRemovesWhatAStoppedExportToThatNameLeft)
{
    AddFullProject("alpha");
    const std::string elsewhere = db.Folder() + "/elsewhere.txt";
    WriteFile(elsewhere, "keep me");
    const std::vector<TPlanted> cases = {
        {target + ".export-Ab3xY9", TPlant::File, true},
        {target + ".export-Ab3xY9-journal", TPlant::File, true},
        {target + ".export-000000-journal", TPlant::File, true},
        {target + ".export-Lnk123", TPlant::Link, false},
        {target + ".export-Lnk456-journal", TPlant::Link, false},
        {target + ".export-Dir123", TPlant::Folder, false},
        {target + ".export-OtherU", TPlant::OtherUsers, false},
        {target + ".export-short", TPlant::File, false},
        {target + ".export-Ab3xY9.txt", TPlant::File, false},
        {target + ".export-Ab3xY9-journal2", TPlant::File, false},
        {target + ".export-Ab3xY9-wal", TPlant::File, false},
        {db.Folder() + "/other.mdb.export-Ab3xY9", TPlant::File, false},
        {Live() + ".export-Ab3xY9", TPlant::File, false},
        {Live() + ".import-Ab3xY9", TPlant::File, false},
    };
    Plant(cases, elsewhere);

    testing::internal::CaptureStderr();
    const TExportResult result = ExportProjects(target, {"alpha"});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.refused, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Planted(c))
            continue;
        EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), !c.removed);
        EXPECT_EQ(Contains(log, c.name + " was left by an export that did not finish; it was removed"), c.removed)
            << log;
    }
    EXPECT_EQ(ReadFile(elsewhere), "keep me");
    EXPECT_EQ(One(target, "SELECT group_concat(profile_name) FROM profiles"), "alpha");
}

// An export that fails part-way leaves the chosen name as it was and no
// unfinished file beside it.
TEST_F(ExportTest, AFailedExportLeavesTheChosenNameAsItWas)
{
    AddFullProject("alpha");
    const std::string earlier = db.Folder() + "/earlier.mdb";
    ASSERT_EQ(ExportProjects(earlier, {"alpha"}).refused, "");
    const std::string earlierBytes = ReadFile(earlier);
    // Copying the project's settings fails: the live file lost the table.
    RawExec(Live(), "DROP TABLE settings");
    for (const std::string& file : {target, earlier}) {
        SCOPED_TRACE(file);
        EXPECT_THROW(ExportProjects(file, {"alpha"}), EDatabaseError);
        if (file == target)
            EXPECT_FALSE(fs::exists(target));
        else
            EXPECT_TRUE(ReadFile(earlier) == earlierBytes);
    }
    for (const auto& entry : fs::directory_iterator(db.Folder()))
        EXPECT_EQ(entry.path().filename().string().find(".export-"), std::string::npos) << entry.path();
}

}  // namespace
