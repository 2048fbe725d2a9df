/*
 * Tests the link-category store against a temporary database. It covers loading a project's
 * categories, which creates a root on first load. It also covers saving by name and parent,
 * deleting a branch together with its links, and looking up names. The fixture writes rows through
 * AddCategoryRow and InsertOutgoingLink and reads the raw tables back with TTableCursor. Each test
 * can therefore check both what the store functions return and which rows really remain. gtest
 * builds a new fixture for each test, so each test has its own TTempDatabase.
 */
#include "FilterExpression.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uLinkCategories.h"
#include "uLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One link_categories row as ID, project, parent and name; the defaulted == lets whole tables be
// compared in one assertion.
struct TCategoryRow {
    int id;
    int profile;
    int parent;
    std::string name;
    bool operator==(const TCategoryRow&) const = default;
};

// Lets gtest print rows in failure messages instead of raw bytes.
void PrintTo(const TCategoryRow& r, std::ostream* os)
{
    *os << "{" << r.id << ", " << r.profile << ", " << r.parent << ", \"" << r.name << "\"}";
}

class LinkCategoryStoreTest : public testing::Test {
protected:
    TTempDatabase db;

    // Inserts the row directly without SaveLinkCategory's name matching and returns the new ID,
    // which later calls use as a parent.
    int AddCategory(int profile, int parent, const std::string& name)
    {
        return AddCategoryRow(db.Path(), profile, static_cast<int>(parent), name);
    }

    // Only project, category and URL are set; every other field keeps its TLink default.
    void AddLink(int profile, int category, const std::string& url)
    {
        TLink link;
        link.profile_id = profile;
        link.link_category = category;
        link.outgoing_url = url;
        InsertOutgoingLink(link);
    }

    // Reads every row of link_categories in table order, whatever its project, so tests see what
    // the store left behind.
    std::vector<TCategoryRow> CategoryRows()
    {
        std::vector<TCategoryRow> rows;
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        for (t.First(); !t.Eof(); t.Next())
            rows.push_back({t.FieldByName("ID").AsInteger(), t.FieldByName("profile_id").AsInteger(),
                            t.FieldByName("category_parent").AsInteger(), t.FieldByName("category_name").AsString()});
        return rows;
    }

    std::vector<std::string> LinkUrls()
    {
        std::vector<std::string> urls;
        TTableCursor t;
        t.Open(db.Path(), "link_outgoing");
        for (t.First(); !t.Eof(); t.Next())
            urls.push_back(t.FieldByName("outgoing_url").AsString());
        return urls;
    }

    // Copies a loaded list into comparable rows, keeping list order.
    static std::vector<TCategoryRow> Rows(const TLinkCategoryList& list)
    {
        std::vector<TCategoryRow> rows;
        for (const auto& c : list)
            rows.push_back({c->ID, c->profile_id, c->category_parent, c->category_name});
        return rows;
    }
};

}  // namespace

TEST_F(LinkCategoryStoreTest, FirstLoadCreatesTheRootOnceAndKeepsEarlierEntries)
{
    ASSERT_TRUE(CategoryRows().empty());
    TLinkCategoryList list;
    // On an empty table the first load inserts a root named "Directory Structure" with parent 0
    // for project 7 and returns the one row read.
    EXPECT_EQ(LoadLinkCategories(7, list), 1);
    ASSERT_EQ(list.size(), 1u);
    const TCategoryRow root {list[0]->ID, 7, 0, "Directory Structure"};
    EXPECT_GT(root.id, 0);
    EXPECT_EQ(Rows(list), std::vector<TCategoryRow>{root});
    EXPECT_EQ(CategoryRows(), std::vector<TCategoryRow>{root});

    // A second load inserts nothing and appends behind what the list holds.
    EXPECT_EQ(LoadLinkCategories(7, list), 1);
    // The list is not cleared by loading, so the same root now appears twice in it.
    EXPECT_EQ(Rows(list), (std::vector<TCategoryRow>{root, root}));
    EXPECT_EQ(CategoryRows().size(), 1u);

    // Each project gets a root of its own.
    TLinkCategoryList other;
    EXPECT_EQ(LoadLinkCategories(8, other), 1);
    EXPECT_NE(other[0]->ID, root.id);
    EXPECT_EQ(other[0]->profile_id, 8);
    EXPECT_EQ(CategoryRows().size(), 2u);

    // FreeCategoryList returns how many records it released and empties the list, so a second call
    // finds nothing and returns 0.
    EXPECT_EQ(FreeCategoryList(list), 2);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(FreeCategoryList(list), 0);
}

TEST_F(LinkCategoryStoreTest, LoadReadsOnlyTheProjectInTableOrder)
{
    // Rows of projects 7 and 8 are interleaved, and Novels is inserted before Music although
    // Music's parent is older.
    const int root = AddCategory(7, 0, "Directory Structure");
    const int otherRoot = AddCategory(8, 0, "Directory Structure");
    const int books = AddCategory(7, root, "Books");
    AddCategory(8, otherRoot, "Elsewhere");
    const int novels = AddCategory(7, books, "Novels");
    const int music = AddCategory(7, root, "Music");

    TLinkCategoryList list;
    // Only project 7's four rows are read, in insertion order rather than grouped by parent.
    EXPECT_EQ(LoadLinkCategories(7, list), 4);
    EXPECT_EQ(Rows(list), (std::vector<TCategoryRow>{{root, 7, 0, "Directory Structure"},
                                                     {books, 7, root, "Books"},
                                                     {novels, 7, books, "Novels"},
                                                     {music, 7, root, "Music"}}));
    // Loading leaves the table alone: all six rows remain.
    EXPECT_EQ(CategoryRows().size(), 6u);
}

TEST_F(LinkCategoryStoreTest, SaveKeepsOneRowPerNameUnderAParentOfTheProject)
{
    const int root = AddCategory(7, 0, "Directory Structure");
    const int books = AddCategory(7, root, "Books");
    const int otherRoot = AddCategory(8, 0, "Directory Structure");

    struct TCase {
        const char* what;
        TLinkCategory record;
        size_t rowsAfter;
    };
    // Cases run in order on one table, so each count builds on the last, starting from three rows.
    // Music under the root adds a fourth, and repeating it adds none. A record carrying Books' ID
    // still matches the existing Music row, so nothing is added. Music under Books makes five, and
    // lower-case music counts as a new name, making six. Project 9's root name with parent 0 makes
    // seven.
    const std::vector<TCase> cases = {
        {"new name under the root", {0, 7, root, "Music"}, 4},
        {"same name and parent again", {0, 7, root, "Music"}, 4},
        {"record ID is ignored", {books, 7, root, "Music"}, 4},
        {"same name under another parent", {0, 7, books, "Music"}, 5},
        {"name differs in case only", {0, 7, root, "music"}, 6},
        // A top-level row of another project is never taken over.
        {"another project's root name and parent", {0, 9, 0, "Directory Structure"}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveLinkCategory(c.record);
        EXPECT_EQ(CategoryRows().size(), c.rowsAfter);
    }
    // Indices follow insertion order: 0 root, 1 Books, 2 project 8's root, 3 Music, 4 Music under
    // Books, 5 music, 6 project 9's root.
    const auto rows = CategoryRows();
    EXPECT_EQ(rows[0], (TCategoryRow{root, 7, 0, "Directory Structure"}));
    EXPECT_EQ(rows[2], (TCategoryRow{otherRoot, 8, 0, "Directory Structure"}));
    EXPECT_EQ(rows[3], (TCategoryRow{rows[3].id, 7, root, "Music"}));
    EXPECT_EQ(rows[4], (TCategoryRow{rows[4].id, 7, books, "Music"}));
    EXPECT_EQ(rows[6], (TCategoryRow{rows[6].id, 9, 0, "Directory Structure"}));
}

TEST_F(LinkCategoryStoreTest, BranchDeleteTakesSubCategoriesAndTheirLinksOnly)
{
    const int root = AddCategory(7, 0, "Directory Structure");
    const int books = AddCategory(7, root, "Books");
    const int novels = AddCategory(7, books, "Novels");
    const int classics = AddCategory(7, novels, "Classics");
    const int poetry = AddCategory(7, books, "Poetry");
    const int music = AddCategory(7, root, "Music");
    const int otherRoot = AddCategory(8, 0, "Directory Structure");
    AddLink(7, books, "books");
    AddLink(7, novels, "novels");
    AddLink(7, classics, "classics");
    AddLink(7, poetry, "poetry");
    AddLink(7, music, "music");
    AddLink(7, root, "root");
    // The link store keeps a category per project, so another project's link
    // that names the same category number stays.
    AddLink(8, books, "other project");

    // Books, its descendants Novels, Classics and Poetry, and project 7's links in those four
    // categories must go. The root, Music and project 8's rows stay.
    DeleteCategoryBranch({books, 7, root, "Books"});

    EXPECT_EQ(CategoryRows(), (std::vector<TCategoryRow>{{root, 7, 0, "Directory Structure"},
                                                         {music, 7, root, "Music"},
                                                         {otherRoot, 8, 0, "Directory Structure"}}));
    // Remaining links keep their insertion order.
    EXPECT_EQ(LinkUrls(), (std::vector<std::string>{"music", "root", "other project"}));
}

TEST_F(LinkCategoryStoreTest, BranchDeleteOfAVanishedRowStillTakesItsLinks)
{
    const int root = AddCategory(7, 0, "Directory Structure");
    // No category row has ID 4242.
    AddLink(7, 4242, "orphan");
    AddLink(7, root, "kept");
    // The record's ID alone selects the links to delete, so a missing row does not stop their
    // removal.
    DeleteCategoryBranch({4242, 7, root, "Gone"});
    EXPECT_EQ(CategoryRows().size(), 1u);
    EXPECT_EQ(LinkUrls(), std::vector<std::string>{"kept"});
}

TEST_F(LinkCategoryStoreTest, BranchDeleteEndsOnAParentLoop)
{
    // Rows pointing at each other cannot come from the editor, but a damaged
    // file must not send the delete round in circles.
    const int a = AddCategory(7, 0, "A");
    const int b = AddCategory(7, a, "B");
    {
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        // Repoints A's parent to B, so A and B are each other's parent.
        ASSERT_TRUE(t.Locate("ID", static_cast<int64_t>(a)));
        t.Edit();
        t.FieldByName("category_parent").SetAsInteger(b);
        t.Post();
    }
    AddLink(7, a, "a");
    AddLink(7, b, "b");
    // Starting from A, the delete reaches B as A's child and then finds A again as B's child. For
    // the test to finish, the walk must stop there with both rows and both links removed.
    DeleteCategoryBranch({a, 7, b, "A"});
    EXPECT_TRUE(CategoryRows().empty());
    EXPECT_TRUE(LinkUrls().empty());
}

TEST_F(LinkCategoryStoreTest, CategoryNameOfAnyProjectOrEmpty)
{
    const int root = AddCategory(7, 0, "Directory Structure");
    const int other = AddCategory(8, 0, "  Spaced name ");
    const int gone = AddCategory(7, root, "Gone");
    DeleteCategoryBranch({gone, 7, root, "Gone"});

    struct TCase {
        int id;
        const char* name;
    };
    for (const TCase& c : {TCase{root, "Directory Structure"}, TCase{other, "  Spaced name "}, TCase{gone, ""},
                           TCase{0, ""}, TCase{-1, ""}}) {
        SCOPED_TRACE(c.id);
        // The lookup ignores the project, returns the name without trimming, and gives "" for a
        // deleted row, ID 0 and a negative ID.
        EXPECT_EQ(GetCategoryName(c.id), c.name);
    }
}
