/*
 * Tests the settings and project stores on a scratch database. The SettingsTest helpers read rows
 * straight through TTableCursor, with filters built by QuotedFilterValue, so a test can compare
 * the untrimmed stored value with what GetSetting, GetProfileName or GetProfileUrl return trimmed.
 * Projects are added with AddProjectRow, which takes a file path, and deleted through the cursor.
 * The tests cover replacing settings, exact key and project matching, no reuse of IDs after a
 * delete, project names and URLs, and a lookup by name in another file that ignores ASCII case.
 */
#include "FilterExpression.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class SettingsTest : public testing::Test {
protected:
    TTempDatabase db;

    // The stored rows themselves, untrimmed.
    std::vector<std::string> RawColumn(const std::string& table, const std::string& filter, const std::string& column)
    {
        TTableCursor t;
        t.Open(db.Path(), table);
        if (!filter.empty())
            t.ApplyFilter(filter);
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName(column).AsString());
        return out;
    }

    std::vector<std::string> SettingRows(int profile, const std::string& key)
    {
        // Both values go through QuotedFilterValue, so a key that holds quotes or filter words is
        // matched literally.
        return RawColumn("settings",
                         "profile_id = " + QuotedFilterValue(std::to_string(profile)) +
                             " AND setting_name = " + QuotedFilterValue(key),
                         "setting_value");
    }

    // Takes the path so tests can add projects to copies of the database as well as to the
    // fixture's file; returns the new row's ID.
    static int64_t AddProject(const std::string& path, const std::string& name) { return AddProjectRow(path, name); }

    void DeleteProject(int64_t id)
    {
        TTableCursor t;
        t.Open(db.Path(), "profiles");
        ASSERT_TRUE(t.Locate("ID", id));
        t.Delete();
    }
};

}  // namespace

// ---- settings -------------------------------------------------------------

TEST_F(SettingsTest, MissingSettingReadsEmpty)
{
    // Reads empty with no project row at all, and also for a key the project lacks while it holds
    // others.
    EXPECT_EQ(GetSetting(1, "anything"), "");
    int id = static_cast<int>(AddProject(db.Path(), "p"));
    EXPECT_EQ(GetSetting(id, "anything"), "");
    SetSetting(id, "other", "x");
    EXPECT_EQ(GetSetting(id, "anything"), "");
}

TEST_F(SettingsTest, SecondWriteReplacesTheValueInOneRow)
{
    struct Case {
        std::string key;
        std::string first, second;
        std::string read;  // what GetSetting gives after the second write
    };
    // Leading and trailing blanks, tabs, CR and LF are stored as written but trimmed on read.
    // Quotes and the word AND in keys stay literal, and a doubled quote in a value is kept as two
    // quotes.
    const std::vector<Case> cases = {
        {"plain", "one", "two", "two"},
        {"padded", "x", "  with blanks  ", "with blanks"},
        {"tabs", "x", "\tvalue\r\n", "value"},
        {"emptied", "something", "", ""},
        {"Bob's key", "a", "b", "b"},
        {"key AND other = 'x'", "a", "b", "b"},
        {"quote'in value", "it's", "it''s", "it''s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SetSetting(3, c.key, c.first);
        SetSetting(3, c.key, c.second);
        // Exactly one row holding the second value untrimmed shows that the second write replaced
        // the first instead of adding a row.
        EXPECT_EQ(SettingRows(3, c.key), std::vector<std::string>{c.second}) << "stored as written, once";
        EXPECT_EQ(GetSetting(3, c.key), c.read);
    }
}

TEST_F(SettingsTest, SettingsOfNeighbouringProjectsStayApart)
{
    // These IDs share digits, so matching profile_id by prefix or substring would mix projects;
    // each must keep its own value.
    const std::vector<int> projects = {3, 13, 30, 33, 300};
    for (int p : projects)
        SetSetting(p, "interval", "every " + std::to_string(p));
    SetSetting(3, "interval", "changed");
    for (int p : projects)
        EXPECT_EQ(GetSetting(p, "interval"), p == 3 ? "changed" : "every " + std::to_string(p)) << p;
    // One row per project, so changing project 3 touched no other row.
    EXPECT_EQ(RawColumn("settings", "setting_name = 'interval'", "setting_value").size(), projects.size());
}

TEST_F(SettingsTest, KeysAreMatchedWholly)
{
    SetSetting(1, "mail", "a");
    SetSetting(1, "mail_server", "b");
    // A key holding a filter word must match only itself.
    SetSetting(1, "mail AND", "c");
    EXPECT_EQ(GetSetting(1, "mail"), "a");
    EXPECT_EQ(GetSetting(1, "mail_server"), "b");
    EXPECT_EQ(GetSetting(1, "mail AND"), "c");
    // A prefix of a stored key matches nothing.
    EXPECT_EQ(GetSetting(1, "mai"), "");
}

TEST_F(SettingsTest, RemovedProjectsSettingsNeverReachALaterProject)
{
    int64_t keep = AddProject(db.Path(), "keep");
    int64_t removed = AddProject(db.Path(), "removed");
    SetSetting(static_cast<int>(removed), "secret", "of the removed project");
    DeleteProject(removed);
    // Connections to the database are released between the delete and the next insert.
    ReleaseDatabaseConnections();

    int64_t later = AddProject(db.Path(), "later");
    // The new project must get a fresh, higher ID, so the settings row left by the deleted project
    // cannot be read through it.
    EXPECT_NE(later, removed);
    EXPECT_GT(later, keep);
    EXPECT_EQ(GetSetting(static_cast<int>(later), "secret"), "");
}

// ---- project names --------------------------------------------------------

TEST_F(SettingsTest, ProfileNameIsReadTrimmedAndRenamedInPlace)
{
    // Blanks and the tab around the name are trimmed on read.
    int id = static_cast<int>(AddProject(db.Path(), "  Spaced Name \t"));
    EXPECT_EQ(GetProfileName(id), "Spaced Name");
    SaveProfileName(id, "Renamed");
    EXPECT_EQ(GetProfileName(id), "Renamed");
    // The rename rewrites the existing row instead of adding a second one.
    EXPECT_EQ(RawColumn("profiles", "", "profile_name"), std::vector<std::string>{"Renamed"});
    // IDs with no row, including negative ones, give an empty name.
    EXPECT_EQ(GetProfileName(id + 1), "");
    EXPECT_EQ(GetProfileName(-1), "");
}

TEST_F(SettingsTest, SavingANameForAnUnknownNumberAddsANewlyNumberedProject)
{
    int64_t existing = AddProject(db.Path(), "existing");
    // Saving a name under a number no row has adds a new row, and the database chooses its ID
    // rather than using 500.
    SaveProfileName(500, "new one");

    TTableCursor t;
    t.Open(db.Path(), "profiles");
    ASSERT_TRUE(t.Locate("profile_name", "new one", false));
    int64_t id = t.FieldByName("ID").AsInteger();
    EXPECT_NE(id, 500);
    EXPECT_GT(id, existing);
    // Number 500 still names nothing after the save.
    EXPECT_EQ(GetProfileName(500), "");
    EXPECT_EQ(GetProfileName(static_cast<int>(id)), "new one");
    EXPECT_EQ(GetProfileName(static_cast<int>(existing)), "existing");
    EXPECT_EQ(RawColumn("profiles", "", "profile_name"), (std::vector<std::string>{"existing", "new one"}));
}

TEST_F(SettingsTest, ProfileNamesAreAppendedTrimmedInTableOrder)
{
    for (const char* name : {" Zeta ", "alpha", "Mid"})
        AddProject(db.Path(), name);
    int64_t gone = AddProject(db.Path(), "gone");
    AddProject(db.Path(), "Beta\t");
    // Deleting a row from the middle must leave a gap in the listing, not an empty name.
    DeleteProject(gone);
    AddProject(db.Path(), "Aaa last");

    std::vector<std::string> names = {"already here"};
    GetProfileNames(names);
    // Names are appended after existing entries, trimmed, in table order and unsorted.
    EXPECT_EQ(names, (std::vector<std::string>{"already here", "Zeta", "alpha", "Mid", "Beta", "Aaa last"}));
    GetProfileNames(names);
    // A second call appends the five names again with no de-duplication: 1 + 5 + 5 = 11.
    EXPECT_EQ(names.size(), 11u);
}

TEST_F(SettingsTest, NoProjectsGiveNoNames)
{
    std::vector<std::string> names = {"x"};
    GetProfileNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"x"});
}

// ---- project URL ----------------------------------------------------------

TEST_F(SettingsTest, SavingAUrlCreatesTheDataRowOnce)
{
    int id = static_cast<int>(AddProject(db.Path(), "p"));
    int other = static_cast<int>(AddProject(db.Path(), "q"));
    // Before any save the project has no profile_data row and reads empty.
    EXPECT_EQ(GetProfileUrl(id), "");

    SaveProfileUrl(other, "http://other.example/");
    // Saved padded, read back trimmed.
    SaveProfileUrl(id, " http://first.example/ ");
    EXPECT_EQ(GetProfileUrl(id), "http://first.example/");
    SaveProfileUrl(id, "http://second.example/");
    EXPECT_EQ(GetProfileUrl(id), "http://second.example/");
    EXPECT_EQ(GetProfileUrl(other), "http://other.example/");

    const std::string mine = "profile_id = " + QuotedFilterValue(std::to_string(id));
    // After two saves the project still has one profile_data row, holding the latest URL, and each
    // other column of that row reads empty.
    EXPECT_EQ(RawColumn("profile_data", mine, "page_url"), std::vector<std::string>{"http://second.example/"});
    for (const char* column : {"link_title", "site_description", "keywords", "first_name", "last_name", "email",
                               "username", "password", "reciprocal_url", "owner_name"})
        EXPECT_EQ(RawColumn("profile_data", mine, column), std::vector<std::string>{""}) << column;
}

TEST_F(SettingsTest, SavingAUrlKeepsTheOtherData)
{
    int id = static_cast<int>(AddProject(db.Path(), "p"));
    {
        // Adds a profile_data row with only an email, so the URL save must update that row rather
        // than add one.
        TTableCursor t;
        t.Open(db.Path(), "profile_data");
        t.Insert();
        t.FieldByName("profile_id").SetAsInteger(id);
        t.FieldByName("email").SetAsString("me@example.com");
        t.Post();
    }
    SaveProfileUrl(id, "http://site.example/");
    const std::string mine = "profile_id = " + QuotedFilterValue(std::to_string(id));
    // The email survives the URL save.
    EXPECT_EQ(RawColumn("profile_data", mine, "email"), std::vector<std::string>{"me@example.com"});
    EXPECT_EQ(GetProfileUrl(id), "http://site.example/");
}

// ---- project lookup by name -------------------------------------------------

TEST_F(SettingsTest, ProfileIdInFileMatchesNamesIgnoringAsciiCase)
{
    // The lookup runs on a copy, not on the fixture's live file, so a name that exists only in the
    // live file must not be found.
    const std::string file = db.MakeCopy("elsewhere.mdb");
    // The first two names differ only in case; the lookup returns the earlier row even for the
    // exact spelling of the later one.
    const std::vector<std::string> rows = {"Alpha Site", "alpha site", "Ünïcode", "Beta", "Bob's"};
    std::vector<int64_t> ids;
    for (const auto& name : rows)
        ids.push_back(AddProject(file, name));
    AddProject(db.Path(), "Only In The Live File");

    struct Case {
        std::string query;
        int row;  // -1: none
    };
    // Only ASCII letters fold. The query with N, CODE and a lowercase ï matches the stored name:
    // the non-ASCII letters are byte for byte the same, and only ASCII letters differ in case. Any
    // query that changes the case of a non-ASCII letter finds nothing. Partial and empty names
    // match nothing either.
    const std::vector<Case> cases = {
        {"Alpha Site", 0},
        {"alpha site", 0},  // the first of two matching rows, not the exact one
        {"ALPHA SITE", 0},
        {"Ünïcode", 2},
        {"ÜNÏCODE", -1},  // only ASCII letters fold
        {"üNïCODE", -1},
        {"ÜnÏcode", -1},
        {"ÜNïCODE", 2},
        {"beta", 3},
        {"BOB'S", 4},
        {"Bob", -1},
        {"Alpha", -1},
        {"", -1},
        {"Only In The Live File", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Each lookup writes one line to stderr naming the file and the query. It is captured so
        // that exact line can be compared.
        testing::internal::CaptureStderr();
        int got = GetProfileIdInFile(file, c.query);
        std::string log = testing::internal::GetCapturedStderr();
        // A name with no match gives -1.
        EXPECT_EQ(got, c.row < 0 ? -1 : ids[static_cast<size_t>(c.row)]);
        EXPECT_EQ(log, "SEO Marvolent: GetProfileID --> fname = " + file + " | profile = " + c.query + "\n");
    }
}

TEST_F(SettingsTest, ProfileIdInAMissingFileIsAnError)
{
    const std::string missing = db.Folder() + "/missing.mdb";
    testing::internal::CaptureStderr();
    // A missing file raises EDatabaseError instead of returning -1.
    EXPECT_THROW(GetProfileIdInFile(missing, "x"), EDatabaseError);
    testing::internal::GetCapturedStderr();
    // The failed lookup must not create the file.
    EXPECT_FALSE(std::filesystem::exists(missing));
}
