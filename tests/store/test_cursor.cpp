/*
 * Exercises the table cursor TTableCursor against SQLite files made fresh for each test by the
 * TTempDatabase fixture: filters, row order and ids, Locate, value conversion on write and read,
 * Refresh, Cancel and Close, date-time round trips, and how missing, foreign or replaced files are
 * handled. Rows are added through the fixture helpers or through the cursor itself, then read back
 * through a cursor and, where what reached the file matters, through RawInt, which opens the file
 * read-only with sqlite3 and bypasses the cursor. Most tests walk a table of cases with
 * SCOPED_TRACE naming each one. Cases that need the same starting rows reset the table with
 * RawExec first.
 */
#include "FilterExpression.h"
#include "RawSql.h"
#include "TempDatabase.h"
#include "uDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Direct SQL on a file, to check what the cursor really stored.
int64_t RawInt(const std::string& path, const std::string& sql)
{
    // The handle starts null. sqlite3_open_v2 may hand back a handle even when it fails, and
    // sqlite3_close accepts that or a null, so closing before the throw frees whatever the failed
    // open allocated.
    sqlite3* db = nullptr;
    // Read-only, so a check can never create a missing file or change the one under test; a
    // missing file fails here instead of appearing as an empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_stmt* stmt = nullptr;
    // Only the first column of the first row is read, for example the single number of a count(*).
    // If the SQL fails to prepare or yields no row, the result stays -1 and ADD_FAILURE marks the
    // test failed while letting it go on.
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    else
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    // sqlite3_finalize accepts a null statement, so this runs whether or not the prepare
    // succeeded.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// Each test gets its own fixture object and so its own temporary database; the helpers below add
// rows either through plain functions or through a cursor and return the new row's ID.
class CursorTest : public testing::Test {
protected:
    // Path() is the database file and Folder() the folder holding it, where tests also place
    // copies and look for journal files.
    TTempDatabase db;

    // parent defaults to 0 and is narrowed to int for AddCategoryRow; the profile argument fills
    // the row's profile_id column, which the filter tests select on.
    int64_t AddCategory(int profile, const std::string& name, int64_t parent = 0)
    {
        return AddCategoryRow(db.Path(), profile, static_cast<int>(parent), name);
    }

    // Takes a path rather than using db, so that a project can be written into a copy such as the
    // replacement file in FileReplacedOnDiskIsReadAfresh.
    int64_t AddProject(const std::string& path, const std::string& name)
    {
        return AddProjectRow(path, name);
    }

    // Inserts through the cursor itself, setting only profile_id and date_added and leaving every
    // other column unwritten. The ID is read after Post, so Post must leave the cursor on the new
    // row with its assigned ID.
    int64_t AddLink(const std::string& path, int profile, const TDateTime& added)
    {
        TTableCursor t;
        t.Open(path, "link_outgoing");
        t.Insert();
        t.FieldByName("profile_id").SetAsInteger(profile);
        t.FieldByName("date_added").SetAsDateTime(added);
        t.Post();
        return t.FieldByName("ID").AsInteger();
    }

    // Every visible row's value of one column, from the first row on.
    static std::vector<std::string> Column(TTableCursor& t, const std::string& column)
    {
        // Calls First, so whatever row the cursor stood on is lost; afterwards the cursor stands
        // at Eof, which RefreshAtTheEndStaysAtTheEnd relies on.
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName(column).AsString());
        return out;
    }

    // The rest of the rows from the current one on, without moving to the first.
    static std::vector<std::string> RestOf(TTableCursor& t, const std::string& column)
    {
        // Starts from wherever the cursor stands, so after a Locate, Delete or Refresh it shows
        // both which row is current and which rows follow it.
        std::vector<std::string> out;
        for (; !t.Eof(); t.Next())
            out.push_back(t.FieldByName(column).AsString());
        return out;
    }
};

// Collects names in the folder, not its subfolders, ending in -journal or -wal, the rollback
// journal and write-ahead log files SQLite writes beside a database; the tests expect an empty
// list.
std::vector<std::string> Journals(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with("-journal") || name.ends_with("-wal"))
            found.push_back(name);
    }
    return found;
}

}  // namespace

// ---- filters --------------------------------------------------------------

TEST_F(CursorTest, QuotedFilterSelectsExactlyItsOwnRow)
{
    // Names that break a filter built by pasting text: quotes, the joining
    // word, and near neighbours of both.
    const std::vector<std::string> names = {
        "Rock AND Roll", "Rock", "Roll", "Bob's Links", "Bob", "Bob''s Links", "Bob's Links ",
        "' AND category_name = '", "x' AND profile_id = '1", "",
    };
    // Each name becomes its own row in profile 1, the empty name included, so a filter that
    // matched too much would show more than one row.
    for (const auto& name : names)
        AddCategory(1, name);

    // One cursor serves every name; each ApplyFilter replaces the previous filter rather than
    // adding to it, so "Rock" must not also show "Rock AND Roll", nor "Bob" any of the Bob rows.
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    for (const auto& name : names) {
        // QuotedFilterValue turns the raw name into a quoted literal, so embedded quotes and the
        // word AND stay part of the value; "Bob's Links" and "Bob''s Links" must select different
        // rows.
        t.ApplyFilter("category_name = " + QuotedFilterValue(name));
        EXPECT_EQ(Column(t, "category_name"), std::vector<std::string>{name}) << "filter " << t.Filter();
    }
    // Clearing the filter must bring back all ten rows.
    t.ClearFilter();
    EXPECT_EQ(Column(t, "category_name").size(), names.size());
}

TEST_F(CursorTest, ProfileFilterMatchesTheWholeNumber)
{
    // Profile 3 is added twice; 13, 30, 33 and 300 all contain the digit 3, so a filter matching
    // by text prefix or substring would show them too.
    for (int profile : {13, 3, 30, 33, 3, 300})
        AddCategory(profile, "c" + std::to_string(profile));

    struct Case {
        std::string filter;
        std::vector<std::string> profiles;
    };
    // Quoted and unquoted 3 both give the two profile-3 rows; '4' matches nothing; 'c30' belongs
    // to profile 30, so combined with profile 3 it gives none; a lowercase "and" joins the same
    // way.
    const std::vector<Case> cases = {
        {"profile_id = '3'", {"3", "3"}},
        {"profile_id = 3", {"3", "3"}},
        {"profile_id = '13'", {"13"}},
        {"profile_id = '30'", {"30"}},
        {"profile_id = '4'", {}},
        {"profile_id = '3' AND category_name = 'c3'", {"3", "3"}},
        {"profile_id = '3' AND category_name = 'c30'", {}},
        {"category_name = 'c3' and profile_id = '3'", {"3", "3"}},
    };
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    for (const auto& c : cases) {
        t.ApplyFilter(c.filter);
        // Filtered() must report true after each successful ApplyFilter, not only the first.
        EXPECT_TRUE(t.Filtered());
        EXPECT_EQ(Column(t, "profile_id"), c.profiles) << c.filter;
    }
}

TEST_F(CursorTest, FilterSetBeforeOpenAppliesOnOpen)
{
    AddCategory(1, "one");
    AddCategory(2, "two");
    TTableCursor t;
    // Filter text and flag are set while the cursor is closed; the expectation is that Open
    // applies them without a separate ApplyFilter.
    t.SetFilter("profile_id = '2'");
    t.SetFiltered(true);
    t.Open(db.Path(), "link_categories");
    EXPECT_EQ(Column(t, "category_name"), std::vector<std::string>{"two"});
    // Turning the flag off on the open cursor must show both rows again.
    t.SetFiltered(false);
    EXPECT_EQ(Column(t, "category_name"), (std::vector<std::string>{"one", "two"}));
}

TEST_F(CursorTest, FilterThatCannotApplyLeavesNoFalseFilter)
{
    // A caller that catches the error and goes on (say, deleting "the
    // project's rows") must not be handed every row while Filtered() says yes.
    AddCategory(1, "mine");
    AddCategory(2, "theirs");
    struct Case {
        const char* name;
        std::function<void(TTableCursor&)> fail;
    };
    // Three ways a filter can fail: a non-integer value on an unfiltered cursor, a bad value
    // replacing a filter already applied, and a column the table does not have.
    const std::vector<Case> cases = {
        {"apply on an unfiltered cursor", [](TTableCursor& t) { t.ApplyFilter("profile_id = 'abc'"); }},
        {"change of an applied filter",
         [](TTableCursor& t) {
             t.ApplyFilter("profile_id = '1'");
             t.SetFilter("profile_id = 'abc'");
         }},
        {"unknown column", [](TTableCursor& t) { t.ApplyFilter("profile = '1'"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        EXPECT_THROW(c.fail(t), EDatabaseError);
        // After the error the cursor is refreshed, and whatever Filtered() then reports must match
        // what is shown: filtered means only profile 1's "mine", unfiltered means both rows.
        t.Refresh();
        std::vector<std::string> visible = Column(t, "category_name");
        if (t.Filtered()) {
            EXPECT_EQ(visible, std::vector<std::string>{"mine"}) << "filter \"" << t.Filter() << "\" shows other rows";
        } else {
            EXPECT_EQ(visible.size(), 2u);
        }
    }
}

// ---- order and identity ---------------------------------------------------

TEST_F(CursorTest, RowsStayInTableOrderAfterDeletesAndInserts)
{
    // Six rows in profile 1 and then one in profile 2, with the IDs kept to compare later.
    std::vector<int64_t> ids;
    for (const char* name : {"A", "B", "C", "D", "E", "F"})
        ids.push_back(AddCategory(1, name));
    AddCategory(2, "other");
    {
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        // The third argument false makes the text match exact, as LocateTextIgnoresAsciiCaseOnly
        // shows.
        ASSERT_TRUE(t.Locate("category_name", "B", false));
        t.Delete();
        ASSERT_TRUE(t.Locate("category_name", "F", false));
        // F held the highest ID of all profile 1 rows, so if its ID were handed out again G would
        // get an ID no greater than ids.back().
        t.Delete();
    }
    int64_t g = AddCategory(1, "G");
    // This name would come first if rows were ordered by name; the expected lists put it last, so
    // order follows insertion.
    AddCategory(1, "0 sorts first by name");
    EXPECT_GT(g, ids.back());

    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    EXPECT_EQ(Column(t, "category_name"),
              (std::vector<std::string>{"A", "C", "D", "E", "other", "G", "0 sorts first by name"}));
    t.ApplyFilter("profile_id = '1'");
    EXPECT_EQ(Column(t, "category_name"), (std::vector<std::string>{"A", "C", "D", "E", "G", "0 sorts first by name"}));
    // IDs must rise strictly along the filtered walk, starting above 0.
    int64_t last = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_GT(t.FieldByName("ID").AsInteger(), last);
        last = t.FieldByName("ID").AsInteger();
    }
}

TEST_F(CursorTest, RowPostedThroughAReadingCursorTakesItsPlaceAtTheEnd)
{
    for (const char* name : {"a", "b"})
        AddCategory(1, name);
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    ASSERT_EQ(Column(t, "category_name"), (std::vector<std::string>{"a", "b"}));
    // The cursor stands on the first row when inserting, yet the new row must end up after "b",
    // not beside "a".
    t.First();
    t.Insert();
    t.FieldByName("category_name").SetAsString("new");
    t.Post();
    // After Post the cursor stands on the new row, and Next from there reaches Eof because it is
    // the last.
    EXPECT_EQ(t.FieldByName("category_name").AsString(), "new");
    t.Next();
    EXPECT_TRUE(t.Eof()) << "the new row is the last one";
    EXPECT_EQ(Column(t, "category_name"), (std::vector<std::string>{"a", "b", "new"}));
}

TEST_F(CursorTest, IdOfADeletedLastRowIsNeverHandedOutAgain)
{
    // "removed" is added last, so it holds the highest project ID; the category row tagged with
    // its ID outlives the project.
    AddProject(db.Path(), "keep");
    int64_t removed = AddProject(db.Path(), "removed");
    AddCategory(static_cast<int>(removed), "leftover of the removed project");
    {
        TTableCursor t;
        t.Open(db.Path(), "profiles");
        ASSERT_TRUE(t.Locate("ID", removed));
        t.Delete();
    }
    ReleaseDatabaseConnections();  // the counter must survive a reopen too

    // Were the deleted ID handed out again, this project would be linked to the leftover category;
    // the filter on its ID must show no row.
    int64_t created = AddProject(db.Path(), "created later");
    EXPECT_GT(created, removed);
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    t.ApplyFilter("profile_id = " + QuotedFilterValue(std::to_string(created)));
    EXPECT_TRUE(t.Eof()) << "the new project inherited " << t.FieldByName("category_name").AsString();
}

TEST_F(CursorTest, EqualRowsGetTheirOwnIds)
{
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    std::vector<int64_t> ids;
    // The three rows have equal values, so only the ID tells them apart; Refresh must return to
    // the row just posted and not to another equal one.
    for (int i = 0; i < 3; ++i) {
        t.Insert();
        t.FieldByName("profile_id").SetAsInteger(5);
        t.FieldByName("category_name").SetAsString("same");
        t.Post();
        int64_t afterPost = t.FieldByName("ID").AsInteger();
        t.Refresh();
        EXPECT_EQ(t.FieldByName("ID").AsInteger(), afterPost);
        EXPECT_EQ(t.FieldByName("category_name").AsString(), "same");
        ids.push_back(afterPost);
    }
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    // Each ID locates its own row, not the first row with equal values.
    for (int64_t id : ids) {
        ASSERT_TRUE(t.Locate("ID", id));
        EXPECT_EQ(t.FieldByName("ID").AsInteger(), id);
    }
}

TEST_F(CursorTest, DeletingTheFirstRowUntilEofEmptiesTheView)
{
    struct Case {
        std::string filter;
        int deleted;
        int64_t remaining;
    };
    const std::vector<Case> cases = {
        {"", 25, 0},
        {"profile_id = '7'", 20, 5},
        {"profile_id = '8'", 5, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Clears the previous case's leftovers so each case starts from the same 25 rows.
        RawExec(db.Path(), "DELETE FROM link_categories");
        for (int i = 0; i < 25; ++i)
            AddCategory(i % 5 == 4 ? 8 : 7, "n" + std::to_string(i));

        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        if (!c.filter.empty())
            t.ApplyFilter(c.filter);
        int deleted = 0;
        // No Next in the loop: each Delete must move the cursor onto the following row, and Eof
        // ends the loop once the view is empty.
        for (t.First(); !t.Eof(); ++deleted) {
            // Bounds the loop should a Delete fail to move the cursor, so the test fails instead
            // of running forever.
            ASSERT_LT(deleted, 100);
            t.Delete();
        }
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM link_categories"), c.remaining);
    }
}

TEST_F(CursorTest, DeleteStandsOnTheFollowingRow)
{
    struct Case {
        const char* name;
        std::function<void(TTableCursor&)> reach;  // must end on "b"
    };
    const std::vector<Case> cases = {
        {"walked to", [](TTableCursor& t) { t.First(); t.Next(); }},
        {"located", [](TTableCursor& t) { t.Locate("category_name", "b", false); }},
        {"located after reading", [](TTableCursor& t) { t.Eof(); t.Locate("category_name", "b", false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawExec(db.Path(), "DELETE FROM link_categories");
        for (const char* name : {"a", "b", "c", "d"})
            AddCategory(1, name);
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        c.reach(t);
        ASSERT_EQ(t.FieldByName("category_name").AsString(), "b");
        t.Delete();
        // After deleting "b" the cursor stands on "c", so the rest is c and d, and a full walk
        // shows a, c, d.
        EXPECT_EQ(RestOf(t, "category_name"), (std::vector<std::string>{"c", "d"}));
        EXPECT_EQ(Column(t, "category_name"), (std::vector<std::string>{"a", "c", "d"}));
    }
}

// ---- locate ---------------------------------------------------------------

TEST_F(CursorTest, LocateTextIgnoresAsciiCaseOnly)
{
    // Being first in table order, this row would be found by a case-blind search for "alpha" if
    // the filter did not hide it; row 0 "Alpha" is expected instead.
    AddCategory(2, "alpha");  // another project's row first: hidden by the filter
    const std::vector<std::string> rows = {"Alpha", "beta", "ÉCOLE", "école", "Straße", "ALPHA"};
    for (const auto& name : rows)
        AddCategory(1, name);

    struct Case {
        std::string value;
        bool ignoreCase;
        int row;  // index into rows; -1: none
    };
    // Case folding covers ASCII letters only: "École" matches "ÉCOLE" because É is equal and the
    // rest fold, "éCOLE" matches "école", but "STRASSE" never matches "Straße". "alpha" folded
    // finds row 0, the first match, not row 5; a prefix or empty value matches nothing.
    const std::vector<Case> cases = {
        {"Alpha", false, 0}, {"ALPHA", false, 5},  {"alpha", false, -1}, {"alpha", true, 0},
        {"aLpHa", true, 0},  {"BETA", true, 1},    {"BETA", false, -1},  {"école", true, 3},
        {"ÉCOLE", true, 2},  {"École", true, 2},   {"éCOLE", true, 3},   {"École", false, -1},
        {"STRASSE", true, -1}, {"STRAßE", true, 4}, {"Alph", true, -1},   {"", true, -1},
    };
    // Each case runs on a fresh cursor and again after walking to the third visible row, "ÉCOLE",
    // so the search must start from the first row rather than the current one.
    for (bool loaded : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(loaded ? "rows read first, " : "fresh cursor, ") + c.value +
                         (c.ignoreCase ? " (any case)" : " (exact)"));
            TTableCursor t;
            t.Open(db.Path(), "link_categories");
            t.ApplyFilter("profile_id = '1'");
            // A fresh cursor must not read anything before the locate.
            std::string before = rows[0];
            if (loaded) {
                t.First();
                t.Next();
                t.Next();
                // The row stood on before the Locate, which a failed Locate must leave current.
                before = t.FieldByName("category_name").AsString();
            }
            bool found = t.Locate("category_name", c.value, c.ignoreCase);
            EXPECT_EQ(found, c.row >= 0);
            if (c.row >= 0) {
                EXPECT_EQ(t.FieldByName("category_name").AsString(), rows[static_cast<size_t>(c.row)]);
            } else {
                EXPECT_EQ(t.FieldByName("category_name").AsString(), before) << "a failed locate moved the cursor";
            }
        }
    }
}

TEST_F(CursorTest, LocateNumbersAndDateTimesComparesValues)
{
    // The four date-times differ from the first by 1 ms, 1 s and one day, so the last falls on
    // 2024-03-01 at 10:00.
    const TDateTime base = TDateTime::Encode(2024, 2, 29, 10, 0, 0, 0);
    const std::vector<TDateTime> dates = {base, TDateTime{base.msecs + 1}, TDateTime{base.msecs + 1000},
                                          TDateTime{base.msecs + 86400000}};
    std::vector<int64_t> ids;
    for (const auto& d : dates)
        ids.push_back(AddLink(db.Path(), 4, d));
    {
        TTableCursor t;
        t.Open(db.Path(), "link_outgoing");
        // page_rank becomes 0, 10, 20 and 30 in the order the links were added, giving each row a
        // number to locate by.
        for (size_t i = 0; i < ids.size(); ++i) {
            ASSERT_TRUE(t.Locate("ID", ids[i]));
            t.Edit();
            t.FieldByName("page_rank").SetAsInteger(static_cast<int64_t>(i) * 10);
            t.Post();
        }
    }

    struct Case {
        const char* name;
        std::function<bool(TTableCursor&)> locate;
        int row;
    };
    // Numbers compare as values, so "30" as text finds 30 and the case flag changes nothing;
    // date-times compare to the millisecond, so base + 2 ms finds none; the date alone stands for
    // midnight, as WrittenTextConvertsToTheColumnType shows, and misses the 10:00 row.
    const std::vector<Case> cases = {
        {"integer 20", [](TTableCursor& t) { return t.Locate("page_rank", int64_t{20}); }, 2},
        {"integer 0", [](TTableCursor& t) { return t.Locate("page_rank", int64_t{0}); }, 0},
        {"integer 21", [](TTableCursor& t) { return t.Locate("page_rank", int64_t{21}); }, -1},
        {"integer as text", [](TTableCursor& t) { return t.Locate("page_rank", "30", false); }, 3},
        {"integer as text, case flag set", [](TTableCursor& t) { return t.Locate("page_rank", "10", true); }, 1},
        {"id", [&](TTableCursor& t) { return t.Locate("ID", ids[1]); }, 1},
        {"date-time", [&](TTableCursor& t) { return t.Locate("date_added", dates[1]); }, 1},
        {"date-time one ms off", [&](TTableCursor& t) { return t.Locate("date_added", TDateTime{base.msecs + 2}); }, -1},
        {"date-time as text", [&](TTableCursor& t) { return t.Locate("date_added", dates[2].ToString(), false); }, 2},
        {"date alone as text", [](TTableCursor& t) { return t.Locate("date_added", "2024-03-01", false); }, -1},
    };
    for (bool loaded : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(loaded ? "rows read first, " : "fresh cursor, ") + c.name);
            TTableCursor t;
            t.Open(db.Path(), "link_outgoing");
            // Eof() makes the cursor read rows before the Locate, so both a fresh and a loaded
            // cursor are covered.
            if (loaded)
                t.Eof();
            EXPECT_EQ(c.locate(t), c.row >= 0);
            if (c.row >= 0) {
                EXPECT_EQ(t.FieldByName("ID").AsInteger(), ids[static_cast<size_t>(c.row)]);
            }
        }
    }
}

TEST_F(CursorTest, NextAfterLocateWalksOnFromTheLocatedRow)
{
    // Table order is c of profile 2, then a to e of profile 1, then f of profile 2, so unfiltered
    // names repeat across profiles.
    AddCategory(2, "c");
    for (const char* name : {"a", "b", "c", "d", "e"})
        AddCategory(1, name);
    AddCategory(2, "f");

    struct Case {
        bool loaded;
        bool filtered;
        std::string target;
        std::vector<std::string> rest;
    };
    // After a Locate, Next walks on from the found row: unfiltered "c" finds the profile 2 row and
    // the walk covers everything after it; filtered to profile 1 it gives c, d, e; "b" unfiltered
    // gives b and every later row.
    const std::vector<Case> cases = {
        // Unfiltered, the other project's "c" comes first in table order.
        {false, false, "c", {"c", "a", "b", "c", "d", "e", "f"}},
        {true, false, "c", {"c", "a", "b", "c", "d", "e", "f"}},
        {false, true, "c", {"c", "d", "e"}},
        {true, true, "c", {"c", "d", "e"}},
        {false, true, "e", {"e"}},
        {true, true, "e", {"e"}},
        {true, false, "f", {"f"}},
        {false, false, "b", {"b", "c", "d", "e", "f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + (c.loaded ? " loaded" : " fresh") + (c.filtered ? " filtered" : ""));
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        if (c.filtered)
            t.ApplyFilter("profile_id = '1'");
        if (c.loaded)
            t.Eof();
        ASSERT_TRUE(t.Locate("category_name", c.target, false));
        std::vector<std::string> rest = RestOf(t, "category_name");
        EXPECT_EQ(rest, c.rest);
    }
}

// ---- values ---------------------------------------------------------------

TEST_F(CursorTest, UnwrittenColumnsReadEmptyZeroOrZeroDate)
{
    enum Kind { Text, Number, Date };
    struct Col {
        const char* name;
        Kind kind;
    };
    // Columns of link_outgoing that AddLink-style inserts leave unwritten; each must read as empty
    // text and as 0 or a zero date for its own type.
    const std::vector<Col> columns = {
        {"link_status", Number},  {"link_type", Number},      {"outgoing_url", Text},   {"link_category", Number},
        {"anchor", Text},         {"description", Text},      {"reciprocal_url", Text}, {"contact_email", Text},
        {"page_rank", Number},    {"meta_description", Text}, {"meta_keywords", Text},  {"date_added", Date},
        {"date_removed", Date},   {"date_reminder", Date},    {"date_renewal", Date},
    };
    auto check = [&](TTableCursor& t, const char* when) {
        for (const auto& col : columns) {
            SCOPED_TRACE(std::string(when) + ": " + col.name);
            TField f = t.FieldByName(col.name);
            EXPECT_EQ(f.AsString(), "");
            if (col.kind == Date) {
                EXPECT_TRUE(f.AsDateTime().IsZero());
            } else {
                EXPECT_EQ(f.AsInteger(), 0);
            }
        }
    };

    TTableCursor t;
    t.Open(db.Path(), "link_outgoing");
    t.Insert();
    // Checked while the row is being inserted, after Post, after Refresh, and through a new cursor
    // after releasing connections, so the values read from the file agree with those held by the
    // cursor.
    check(t, "while inserting");
    t.FieldByName("profile_id").SetAsInteger(9);
    t.Post();
    check(t, "after post");
    int64_t id = t.FieldByName("ID").AsInteger();
    t.Refresh();
    check(t, "after refresh");
    ReleaseDatabaseConnections();
    TTableCursor again;
    again.Open(db.Path(), "link_outgoing");
    ASSERT_TRUE(again.Locate("ID", id));
    check(again, "after reopening");
}

TEST_F(CursorTest, OutboxRowWithoutStatusReadsOutbox)
{
    struct Case {
        std::function<void(TTableCursor&)> fill;
        std::string status;
    };
    // A row with only a subject and a row with nothing written both read "outbox" in mess_status;
    // a written "sent" is kept as it is.
    const std::vector<Case> cases = {
        {[](TTableCursor& t) { t.FieldByName("mess_subject").SetAsString("hi"); }, "outbox"},
        {[](TTableCursor&) {}, "outbox"},
        {[](TTableCursor& t) { t.FieldByName("mess_status").SetAsString("sent"); }, "sent"},
    };
    for (const auto& c : cases) {
        TTableCursor t;
        t.Open(db.Path(), "outbox");
        t.Insert();
        c.fill(t);
        t.Post();
        EXPECT_EQ(t.FieldByName("mess_status").AsString(), c.status);
        int64_t id = t.FieldByName("ID").AsInteger();
        // Closing and reopening makes the second read come from the file rather than from the
        // cursor's posted row.
        t.Close();
        t.Open(db.Path(), "outbox");
        ASSERT_TRUE(t.Locate("ID", id));
        EXPECT_EQ(t.FieldByName("mess_status").AsString(), c.status);
    }
}

TEST_F(CursorTest, WrittenTextConvertsToTheColumnType)
{
    struct Case {
        const char* column;
        std::string text;
        std::string readBack;
    };
    // Integer text is trimmed and a leading plus dropped; text keeps its blanks and leading zeros;
    // a date alone gains 00:00:00 and a zero millisecond part is dropped from the text; empty text
    // reads back empty in all three columns.
    const std::vector<Case> cases = {
        {"page_rank", "42", "42"},
        {"page_rank", " 42 ", "42"},
        {"page_rank", "-7", "-7"},
        {"page_rank", "+5", "5"},
        {"page_rank", "", ""},
        {"anchor", "  keep the blanks  ", "  keep the blanks  "},
        {"anchor", "007", "007"},
        {"anchor", "", ""},
        {"date_added", "2024-02-29", "2024-02-29 00:00:00"},
        {"date_added", "2024-02-29 08:09:10.011", "2024-02-29 08:09:10.011"},
        {"date_added", "2024-02-29 08:09:10.000", "2024-02-29 08:09:10"},
        {"date_added", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <- \"" + c.text + "\"");
        TTableCursor t;
        t.Open(db.Path(), "link_outgoing");
        t.Insert();
        t.FieldByName(c.column).SetAsString(c.text);
        // Read back both before Post and through a reopened cursor, so the conversion happens on
        // writing, not only in the file.
        EXPECT_EQ(t.FieldByName(c.column).AsString(), c.readBack) << "before post";
        t.Post();
        int64_t id = t.FieldByName("ID").AsInteger();
        t.Close();
        t.Open(db.Path(), "link_outgoing");
        ASSERT_TRUE(t.Locate("ID", id));
        EXPECT_EQ(t.FieldByName(c.column).AsString(), c.readBack);
    }
}

TEST_F(CursorTest, ValuesThatDoNotFitTheColumnAreRefused)
{
    struct Case {
        const char* name;
        const char* column;
        std::function<void(TField)> write;
    };
    // Each write must throw: text that is not a whole decimal number or overflows 64 bits, a date
    // that does not exist (2023 is no leap year) or an hour of 25, and a setter of the wrong type
    // in either direction.
    const std::vector<Case> cases = {
        {"text abc to integer", "profile_id", [](TField f) { f.SetAsString("abc"); }},
        {"number with tail to integer", "page_rank", [](TField f) { f.SetAsString("12abc"); }},
        {"fraction to integer", "page_rank", [](TField f) { f.SetAsString("1.5"); }},
        {"hex to integer", "page_rank", [](TField f) { f.SetAsString("0x10"); }},
        {"lone sign to integer", "page_rank", [](TField f) { f.SetAsString("-"); }},
        {"too large for any integer", "page_rank", [](TField f) { f.SetAsString("99999999999999999999"); }},
        {"word to date-time", "date_added", [](TField f) { f.SetAsString("yesterday"); }},
        {"impossible date", "date_added", [](TField f) { f.SetAsString("2023-02-29"); }},
        {"impossible hour", "date_added", [](TField f) { f.SetAsString("2024-02-29 25:00:00"); }},
        {"integer to date-time", "date_added", [](TField f) { f.SetAsInteger(5); }},
        {"date-time to integer", "page_rank", [](TField f) { f.SetAsDateTime(TDateTime::Encode(2024, 1, 1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTableCursor t;
        t.Open(db.Path(), "link_outgoing");
        t.Insert();
        // The anchor is written first with the case name, so after the refused write the posted
        // row can be checked to hold the anchor but no value in the refused column.
        t.FieldByName("anchor").SetAsString(c.name);
        EXPECT_THROW(c.write(t.FieldByName(c.column)), EDatabaseError);
        // The refused value leaves nothing behind: the row posts without it.
        t.Post();
        EXPECT_TRUE(t.FieldByName(c.column).IsNull());
        EXPECT_EQ(t.FieldByName("anchor").AsString(), c.name);
    }
}

TEST_F(CursorTest, ReadingAValueAsTheWrongTypeIsRefused)
{
    TTableCursor t;
    t.Open(db.Path(), "link_outgoing");
    t.Insert();
    t.FieldByName("anchor").SetAsString("abc");
    t.FieldByName("outgoing_url").SetAsString("2024-13-45");
    // 1 << 40 is 1099511627776, which fits 64 bits but not the 32 bits AsInteger returns, so
    // AsInteger refuses it while AsString gives the digits.
    t.FieldByName("page_rank").SetAsInteger(int64_t{1} << 40);
    t.FieldByName("date_added").SetAsDateTime(TDateTime::Encode(2024, 1, 1));
    t.Post();
    // Each value was written with the setter of its own type; reading it through a getter of
    // another type must throw rather than convert.
    EXPECT_THROW(t.FieldByName("anchor").AsInteger(), EDatabaseError);
    EXPECT_THROW(t.FieldByName("outgoing_url").AsDateTime(), EDatabaseError);
    EXPECT_THROW(t.FieldByName("page_rank").AsInteger(), EDatabaseError);  // beyond 32 bits
    EXPECT_EQ(t.FieldByName("page_rank").AsString(), "1099511627776");
    EXPECT_THROW(t.FieldByName("page_rank").AsDateTime(), EDatabaseError);
    EXPECT_THROW(t.FieldByName("date_added").AsInteger(), EDatabaseError);
}

// A file written by another tool can hold floating-point numbers in integer
// columns, also ones no integer can hold.
TEST_F(CursorTest, FloatingPointNumbersInAnIntegerColumnReadAsWholeNumbers)
{
    // value is what AsInteger must return when fits is true; otherwise AsInteger throws and only
    // the text is checked.
    struct Case {
        const char* stored;
        bool fits;
        int32_t value;
        const char* text;  // beyond the 64-bit range: the nearest end, sign kept
    };
    // Fractions lose their part toward zero, so 2.75 gives 2 and -2.75 gives -2; 1e300 and -1e300
    // pass the 64-bit range and read as its ends; 9e999 is too large even for a double and still
    // reads as the upper end.
    const std::vector<Case> cases = {
        {"2.75", true, 2, "2"},
        {"-2.75", true, -2, "-2"},
        {"1e300", false, 0, "9223372036854775807"},
        {"-1e300", false, 0, "-9223372036854775808"},
        {"9e999", false, 0, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case uses a new link row, found again by its ID.
        const int64_t id = AddLink(db.Path(), 1, TDateTime::Encode(2024, 1, 1));
        // Written with plain SQL, not the cursor, so the floating-point value reaches the integer
        // column as it would from another tool.
        RawExec(db.Path(), std::string("UPDATE link_outgoing SET page_rank = ") + c.stored +
                               " WHERE ID = " + std::to_string(id));
        TTableCursor t;
        t.Open(db.Path(), "link_outgoing");
        ASSERT_TRUE(t.Locate("ID", id));
        if (c.fits)
            EXPECT_EQ(t.FieldByName("page_rank").AsInteger(), c.value);
        else
            EXPECT_THROW(t.FieldByName("page_rank").AsInteger(), EDatabaseError);
        EXPECT_EQ(t.FieldByName("page_rank").AsString(), c.text);
    }
}

TEST_F(CursorTest, FilterOrLocateValueThatDoesNotFitIsRefused)
{
    AddLink(db.Path(), 1, TDateTime::Encode(2024, 1, 1));
    // Text, a fraction or an empty value for an integer column, a word or a day that does not
    // exist for a date column, and a bad value in the first part of an AND: each must throw at
    // ApplyFilter rather than quietly match nothing.
    const std::vector<std::string> filters = {
        "profile_id = 'abc'", "profile_id = '1.5'", "profile_id = ''", "ID = 'one'",
        "date_added = 'soon'", "date_added = '2024-02-30'", "page_rank = 'x' AND profile_id = '1'",
    };
    for (const auto& filter : filters) {
        TTableCursor t;
        t.Open(db.Path(), "link_outgoing");
        EXPECT_THROW(t.ApplyFilter(filter), EDatabaseError) << filter;
    }
    TTableCursor t;
    t.Open(db.Path(), "link_outgoing");
    // Locate refuses such values too, whatever its case flag.
    EXPECT_THROW(t.Locate("profile_id", "abc", false), EDatabaseError);
    EXPECT_THROW(t.Locate("date_added", "soon", true), EDatabaseError);
}

TEST_F(CursorTest, UnknownFieldIsNamedInTheError)
{
    struct Case {
        const char* name;
        std::function<void(TTableCursor&)> act;
    };
    // Four ways of naming a column that the profiles table lacks; each error message must contain
    // "Field 'nope' not found".
    const std::vector<Case> cases = {
        {"field", [](TTableCursor& t) { t.FieldByName("nope"); }},
        {"filter", [](TTableCursor& t) { t.ApplyFilter("nope = '1'"); }},
        {"locate text", [](TTableCursor& t) { t.Locate("nope", "1", true); }},
        {"locate number", [](TTableCursor& t) { t.Locate("nope", int64_t{1}); }},
    };
    for (const auto& c : cases) {
        TTableCursor t;
        t.Open(db.Path(), "profiles");
        try {
            c.act(t);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("Field 'nope' not found"), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Column names are not case-sensitive.
    TTableCursor t;
    t.Open(db.Path(), "profiles");
    // Mixed or lower case names the same columns as they are declared.
    EXPECT_NO_THROW(t.FieldByName("Profile_Name"));
    EXPECT_NO_THROW(t.FieldByName("id"));
}

// ---- refresh --------------------------------------------------------------

TEST_F(CursorTest, RefreshStaysOnTheCurrentRowAndShowsNewData)
{
    std::vector<int64_t> ids;
    for (const char* name : {"a", "b", "c", "d"})
        ids.push_back(AddCategory(1, name));

    struct Case {
        const char* name;
        std::function<void(TTableCursor&)> reach;  // ends on the row named "c"
    };
    // Four ways to stand on "c", one of them a cursor that has just written the row itself, to
    // check that Refresh still picks up a later change from elsewhere.
    const std::vector<Case> cases = {
        {"walked to", [](TTableCursor& t) { t.First(); t.Next(); t.Next(); }},
        {"located", [](TTableCursor& t) { t.Locate("category_name", "c", false); }},
        {"located after reading", [](TTableCursor& t) { t.Eof(); t.Locate("category_name", "c", false); }},
        {"edited and posted",
         [](TTableCursor& t) {
             t.Locate("category_name", "c", false);
             t.Edit();
             t.FieldByName("category_parent").SetAsInteger(0);
             t.Post();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the 77 written by the previous case, so each case starts with every parent at 0.
        RawExec(db.Path(), "UPDATE link_categories SET category_parent = 0");
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        c.reach(t);
        ASSERT_EQ(t.FieldByName("category_name").AsString(), "c");

        // Someone else changes the row and adds another after it.
        int64_t added;
        {
            // A second cursor changes row c's parent to 77, then a new row "added" goes in after
            // d.
            TTableCursor other;
            other.Open(db.Path(), "link_categories");
            ASSERT_TRUE(other.Locate("ID", ids[2]));
            other.Edit();
            other.FieldByName("category_parent").SetAsInteger(77);
            other.Post();
            added = AddCategory(1, "added");
        }
        // Refresh must keep the cursor on the row with c's ID, show the 77, and include the added
        // row in what follows.
        t.Refresh();
        EXPECT_EQ(t.FieldByName("ID").AsInteger(), ids[2]);
        EXPECT_EQ(t.FieldByName("category_parent").AsInteger(), 77);
        EXPECT_EQ(RestOf(t, "category_name"), (std::vector<std::string>{"c", "d", "added"}));
        // Closed before the added row is deleted, so the next case starts again with a to d.
        t.Close();
        RawExec(db.Path(), "DELETE FROM link_categories WHERE ID = " + std::to_string(added));
    }
}

TEST_F(CursorTest, RefreshAfterTheRowWasDeletedElsewhereStandsOnTheNext)
{
    for (const char* name : {"a", "b", "c"})
        AddCategory(1, name);
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    // The cursor stands on "b" when another cursor deletes it; Refresh must then stand on "c", the
    // row that followed.
    t.First();
    t.Next();
    {
        TTableCursor other;
        other.Open(db.Path(), "link_categories");
        ASSERT_TRUE(other.Locate("category_name", "b", false));
        other.Delete();
    }
    t.Refresh();
    EXPECT_EQ(RestOf(t, "category_name"), std::vector<std::string>{"c"});
}

TEST_F(CursorTest, RefreshAtTheEndStaysAtTheEnd)
{
    for (const char* name : {"a", "b"})
        AddCategory(1, name);
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    // Walking the two rows leaves the cursor at Eof; Refresh must keep it there rather than return
    // to a row.
    ASSERT_EQ(Column(t, "category_name").size(), 2u);
    ASSERT_TRUE(t.Eof());
    t.Refresh();
    EXPECT_TRUE(t.Eof()) << "Refresh went back to " << t.FieldByName("category_name").AsString();
}

TEST_F(CursorTest, RefreshPostsAPendingInsert)
{
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    t.Insert();
    t.FieldByName("category_name").SetAsString("pending");
    // Refresh with an unposted insert posts it: the cursor goes back to Browse, the row gets an ID
    // above 0, and the file holds it once.
    t.Refresh();
    EXPECT_EQ(t.State(), TTableCursor::TState::Browse);
    EXPECT_EQ(t.FieldByName("category_name").AsString(), "pending");
    EXPECT_GT(t.FieldByName("ID").AsInteger(), 0);
    EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM link_categories WHERE category_name = 'pending'"), 1);
}

TEST_F(CursorTest, CancelAndCloseDropUnpostedChanges)
{
    int64_t id = AddCategory(1, "original");
    struct Case {
        const char* name;
        std::function<void(TTableCursor&)> act;
    };
    const std::vector<Case> cases = {
        {"edit then cancel",
         [](TTableCursor& t) {
             t.Edit();
             t.FieldByName("category_name").SetAsString("changed");
             t.Cancel();
         }},
        {"insert then cancel",
         [](TTableCursor& t) {
             t.Insert();
             t.FieldByName("category_name").SetAsString("changed");
             t.Cancel();
         }},
        {"edit then close",
         [](TTableCursor& t) {
             t.Edit();
             t.FieldByName("category_name").SetAsString("changed");
             t.Close();
         }},
        {"insert then close",
         [](TTableCursor& t) {
             t.Insert();
             t.FieldByName("category_name").SetAsString("changed");
             t.Close();
         }},
    };
    // Each case opens a new cursor on the one "original" row, changes the name without posting,
    // and then cancels or closes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TTableCursor t;
            t.Open(db.Path(), "link_categories");
            ASSERT_TRUE(t.Locate("ID", id));
            c.act(t);
            // Close leaves the cursor Inactive, where FieldByName throws as UnknownTableIsRefused
            // shows, so the name is only checked on a cursor still open.
            if (t.State() != TTableCursor::TState::Inactive) {
                EXPECT_EQ(t.FieldByName("category_name").AsString(), "original");
            }
        }
        // The file must still hold one row, still named "original": no posted insert and no posted
        // edit.
        EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM link_categories"), 1);
        EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM link_categories WHERE category_name = 'original'"), 1);
    }
}

// ---- date-times -----------------------------------------------------------

TEST_F(CursorTest, DateTimesComeBackExactly)
{
    // Millisecond precision on a leap day, a zero millisecond part, values near and below the zero
    // TDateTime, the first and last years 1 and 9999, and the current time.
    const std::vector<TDateTime> values = {
        TDateTime::Encode(2024, 2, 29, 12, 34, 56, 789),
        TDateTime::Encode(2024, 2, 29, 12, 34, 56, 0),
        TDateTime::Encode(2000, 1, 1, 0, 0, 0, 500),
        TDateTime::Encode(1899, 12, 30, 0, 0, 0, 1),
        TDateTime{-1},
        TDateTime::Encode(1, 1, 1),
        TDateTime::Encode(9999, 12, 31, 23, 59, 59, 999),
        TDateTime{},
        TDateTime::Now(),
    };
    // Copied before any link is added, so the copy receives only the rows this test writes into
    // it.
    const std::string other = db.MakeCopy("other.mdb");
    for (const auto& value : values) {
        SCOPED_TRACE(value.ToString());
        int64_t id = AddLink(db.Path(), 1, value);
        // Releasing connections makes the following read come from the file, not from anything a
        // connection holds.
        ReleaseDatabaseConnections();

        TTableCursor from;
        from.Open(db.Path(), "link_outgoing");
        ASSERT_TRUE(from.Locate("ID", id));
        EXPECT_EQ(from.FieldByName("date_added").AsDateTime(), value);
        std::string text = from.FieldByName("date_added").AsString();
        EXPECT_EQ(text, value.ToString());

        // Carried as text into another file, as an export and import does.
        TTableCursor to;
        to.Open(other, "link_outgoing");
        to.Insert();
        // The text form goes into another column of another file, the way an export carried as
        // text is read in by an import.
        to.FieldByName("date_reminder").SetAsString(text);
        to.Post();
        int64_t otherId = to.FieldByName("ID").AsInteger();
        to.Close();
        ReleaseDatabaseConnections();
        to.Open(other, "link_outgoing");
        ASSERT_TRUE(to.Locate("ID", otherId));
        EXPECT_EQ(to.FieldByName("date_reminder").AsDateTime(), value);
        EXPECT_EQ(to.FieldByName("date_reminder").AsString(), text);
        // The stored integer must equal msecs, so the column holds the millisecond count itself.
        EXPECT_EQ(RawInt(other, "SELECT date_reminder FROM link_outgoing WHERE ID = " + std::to_string(otherId)),
                  value.msecs);
    }
}

TEST_F(CursorTest, SchemaChangedElsewhereWhileACursorIsOpen)
{
    // Another connection (another thread, a second instance, a shell) adds a
    // table while a form holds an open cursor; then a second cursor opens on
    // the same file. The first must go on reading its own table. Run in a
    // child process, as a fault here is a crash.
    AddProject(db.Path(), "still here");
    // EXPECT_EXIT runs the block in a child process, which exits 0 only if the first cursor reads
    // its row both before and after Refresh; an EDatabaseError prints its message and exits 1, and
    // a crash also fails the expectation.
    EXPECT_EXIT(
        {
            TTableCursor first;
            first.Open(db.Path(), "profiles");
            bool ok = !first.Eof();
            RawExec(db.Path(), "CREATE TABLE added_elsewhere (v INTEGER)");
            TTableCursor second;
            second.Open(db.Path(), "settings");
            second.Eof();
            try {
                ok = ok && first.FieldByName("profile_name").AsString() == "still here";
                first.Refresh();
                ok = ok && first.FieldByName("profile_name").AsString() == "still here";
            } catch (const EDatabaseError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ok = false;
            }
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- files ----------------------------------------------------------------

TEST_F(CursorTest, UnknownTableIsRefused)
{
    TTableCursor t;
    try {
        // Open must throw with the table name in the message and leave the cursor Inactive, where
        // First and FieldByName also throw.
        t.Open(db.Path(), "no_such_table");
        FAIL() << "opened a missing table";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.State(), TTableCursor::TState::Inactive);
    EXPECT_THROW(t.First(), EDatabaseError);
    EXPECT_THROW(t.FieldByName("ID"), EDatabaseError);
    // A failed Open does not block the same cursor from opening again, and table names ignore
    // case.
    EXPECT_NO_THROW(t.Open(db.Path(), "PROFILES"));
}

TEST_F(CursorTest, MissingFileIsReportedAndNeverCreated)
{
    struct Case {
        const char* name;
        std::string path;
        bool usedBefore;
    };
    // A file that never existed, a path whose folders are missing, and a file opened, read and
    // closed before being removed, so a connection kept from earlier use must not bring it back.
    const std::vector<Case> cases = {
        {"never existed", db.Folder() + "/missing.mdb", false},
        {"folder missing", db.Folder() + "/no/such/folder/x.mdb", false},
        {"removed after use", db.MakeCopy("removed.mdb"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.usedBefore) {
            TTableCursor t;
            t.Open(c.path, "profiles");
            t.Eof();
            t.Close();
            fs::remove(c.path);
        }
        TTableCursor t;
        try {
            t.Open(c.path, "profiles");
            ADD_FAILURE() << "opened a missing file";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        // A failed Open must not have created the file.
        EXPECT_FALSE(fs::exists(c.path));
        EXPECT_EQ(t.State(), TTableCursor::TState::Inactive);
    }
}

TEST_F(CursorTest, FileThatIsNotADatabaseIsReportedClearly)
{
    // About 400 repetitions of a sentence, so the text runs well past any header a database file
    // would have.
    std::string page;
    for (int i = 0; i < 400; ++i)
        page += "This is a text file, not a database. ";
    std::string binary;
    // 8192 bytes made from a fixed formula, so the content is not text.
    for (int i = 0; i < 8192; ++i)
        binary += static_cast<char>((i * 131 + 7) & 0xff);
    const std::vector<std::pair<const char*, std::string>> contents = {
        {"short text", "hello, world\n"},
        {"long text", page},
        {"binary", binary},
    };
    for (const auto& [name, bytes] : contents) {
        SCOPED_TRACE(name);
        std::string path = db.Folder() + "/garbage.mdb";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        TTableCursor t;
        try {
            t.Open(path, "profiles");
            ADD_FAILURE() << "opened garbage as a database";
        } catch (const EDatabaseError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_NE(what.find("not a database"), std::string::npos) << what;
        }
        // The failed Open must leave the file byte for byte as written and write no journal beside
        // it; ReadFile reads back its content for the compare.
        EXPECT_EQ(ReadFile(path), bytes) << "the file was changed";
        EXPECT_TRUE(Journals(db.Folder()).empty());
        fs::remove(path);
    }
}

TEST_F(CursorTest, FileReplacedOnDiskIsReadAfresh)
{
    // The copy is made before either file gets a project, so each then holds only its own.
    const std::string other = db.MakeCopy("other.mdb");
    AddProject(db.Path(), "in the first file");
    AddProject(other, "in the replacement");
    AddProject(other, "second in the replacement");

    TTableCursor t;
    t.Open(db.Path(), "profiles");
    ASSERT_EQ(Column(t, "profile_name"), std::vector<std::string>{"in the first file"});
    t.Close();

    // Replace the file the way a restore does: a new file renamed over it.
    CopyFile(other, db.Path() + ".new");
    // The rename puts a different file under the same path; the cursor reopened there must read
    // the new file, not the one it saw before.
    fs::rename(db.Path() + ".new", db.Path());

    t.Open(db.Path(), "profiles");
    EXPECT_EQ(Column(t, "profile_name"), (std::vector<std::string>{"in the replacement", "second in the replacement"}));
    t.Insert();
    t.FieldByName("profile_name").SetAsString("written after the swap");
    // The write must land in the file now at the path, giving 3 projects there, while the copy
    // keeps its 2.
    t.Post();
    EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM profiles WHERE profile_name = 'written after the swap'"), 1);
    EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM profiles"), 3);
    EXPECT_EQ(RawInt(other, "SELECT count(*) FROM profiles"), 2);
}

TEST_F(CursorTest, NoJournalRemainsBesideTheDatabase)
{
    TTableCursor t;
    t.Open(db.Path(), "link_categories");
    // Five inserts, one edit, one delete and a Refresh on a single open cursor, all of which write
    // to the file.
    for (int i = 0; i < 5; ++i) {
        t.Insert();
        t.FieldByName("category_name").SetAsString("n" + std::to_string(i));
        t.Post();
    }
    t.First();
    t.Edit();
    t.FieldByName("category_name").SetAsString("edited");
    t.Post();
    t.Next();
    t.Delete();
    t.Refresh();
    EXPECT_EQ(Journals(db.Folder()), std::vector<std::string>{}) << "while the cursor is open";
    t.Close();
    EXPECT_EQ(Journals(db.Folder()), std::vector<std::string>{}) << "after closing";
    // Five rows inserted and one deleted leave four.
    EXPECT_EQ(RawInt(db.Path(), "SELECT count(*) FROM link_categories"), 4);
}
