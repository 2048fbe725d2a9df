#include "TempDatabase.h"
#include "uDatabase.h"
#include "uExportHelper.h"
#include "uHelper.h"
#include "uLinks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <vector>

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

void Exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (err) {
        ADD_FAILURE() << sql << ": " << err;
        sqlite3_free(err);
    }
    sqlite3_close(db);
}

int AddLink(int profile, int category, const std::string& url)
{
    TLink link;
    link.profile_id = profile;
    link.link_category = category;
    link.outgoing_url = url;
    link.anchor = "anchor of " + url;
    link.date_added = TDateTime::Encode(2024, 5, 6, 7, 8, 9, 123);
    InsertOutgoingLink(link);
    return 1;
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
        Exec(Live(), "INSERT INTO profile_data (profile_id, page_url, link_title, owner_name, password) VALUES (" +
                         std::to_string(id) + ", 'http://" + name + ".example/', 'Title " + name +
                         "', 'Owner', 'secret')");
        Exec(Live(), "INSERT INTO settings (profile_id, setting_name, setting_value) VALUES (" + std::to_string(id) +
                         ", 'emailpop', 'pop." + name + ".example'), (" + std::to_string(id) +
                         ", 'linksperpage', '15')");
        Exec(Live(), "INSERT INTO inbox (profile_id, mess_date, mess_from, mess_subject, mess_body) VALUES (" +
                         std::to_string(id) + ", 45000123, 'a@" + name + ".example', 'Hello', 'Body')");
        Exec(Live(), "INSERT INTO outbox (profile_id, mess_toname, mess_toemail, mess_subject, mess_body, "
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
    Exec(Live(), "UPDATE link_categories SET category_parent = " + std::to_string(loopB) +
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

class ImportTest : public ExportTest {
protected:
    std::string backup = Live() + ".bak";

    // An export file holding one project of that name.
    std::string MakeExport(const std::string& name)
    {
        int id = AddProjectRow(Live(), name);
        std::string file = db.Folder() + "/" + name + ".mdb";
        EXPECT_EQ(ExportProjects(file, {name}).refused, "");
        Exec(Live(), "DELETE FROM profiles WHERE ID = " + std::to_string(id));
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

}  // namespace
