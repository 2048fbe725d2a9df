// The category tree and the link lists filled on screen.
#include "TempDatabase.h"
#include "myListView.h"
#include "uDatabase.h"
#include "uLinkCategoriesTree.h"
#include "uLinksList.h"

#include <QDate>
#include <QLocale>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Builds a heap record in project 7, the form a TLinkCategoryList holds.
std::unique_ptr<TLinkCategory> Category(int id, int parent, const std::string& name)
{
    return std::make_unique<TLinkCategory>(TLinkCategory{id, 7, parent, name});
}

// "name(child,child)" in tree order, top-level nodes separated by blanks.
std::string Shape(const QTreeWidgetItem* node)
{
    // A leaf gives only its text. Root with children Books(Novels) and Music gives
    // "Root(Books(Novels),Music)".
    std::string out = node->text(0).toStdString();
    if (node->childCount() == 0)
        return out;
    out += "(";
    for (int i = 0; i < node->childCount(); ++i)
        out += (i ? "," : "") + Shape(node->child(i));
    return out + ")";
}

// Top-level shapes are joined by single spaces.
std::string Shape(const QTreeWidget& tree)
{
    std::string out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out += (i ? " " : "") + Shape(tree.topLevelItem(i));
    return out;
}

TEST(CategoryTree, FillPlacesEachNodeUnderItsParentAndTakesTheRecords)
{
    struct TCase {
        const char* what;
        std::vector<TLinkCategory> records;
        const char* shape;
    };
    // Early's parent 6 comes after it in the list, so Early becomes top-level while Late still
    // goes under Root. Orphan's parent 99 does not exist, so it is top-level too. Child's parent 5
    // was placed earlier, so Child goes under Early.
    const std::vector<TCase> cases = {
        {"table order",
         {{1, 7, 0, "Root"}, {2, 7, 1, "Books"}, {3, 7, 1, "Music"}, {4, 7, 2, "Novels"}},
         "Root(Books(Novels),Music)"},
        {"a parent that is missing or comes later gives a top-level node",
         {{1, 7, 0, "Root"}, {5, 7, 6, "Early"}, {6, 7, 1, "Late"}, {7, 7, 99, "Orphan"}, {8, 7, 5, "Child"}},
         "Root(Late) Early(Child) Orphan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTreeWidget tree;
        // The fill must remove this item, since no expected shape contains "stale".
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
        TLinkCategoryList list;
        for (const auto& r : c.records)
            list.push_back(std::make_unique<TLinkCategory>(r));
        // Raw pointers are kept before filling because the fill empties the list.
        std::vector<const TLinkCategory*> records;
        for (const auto& r : list)
            records.push_back(r.get());

        // Filling returns 0 here and leaves the list empty. The checks below show the same record
        // objects now sit in the nodes.
        EXPECT_EQ(FillCategoryTree(list, &tree), 0);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(Shape(tree), c.shape);
        // Every node holds its own record, and the record's ID as item data.
        size_t index = 0;
        std::map<int, const TLinkCategory*> byId;
        for (const auto* r : records)
            byId[r->ID] = r;
        // Walks every node in tree order; the count must match the record count, so no record is
        // dropped or shown twice.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++index) {
            const TLinkCategory* record = CategoryOfNode(*it);
            ASSERT_NE(record, nullptr);
            // The node holds the very object that was in the list, not a copy.
            EXPECT_EQ(record, byId[record->ID]);
            EXPECT_EQ((*it)->text(0).toStdString(), record->category_name);
            EXPECT_EQ((*it)->data(0, TCategoryNode::IdRole).toInt(), record->ID);
        }
        EXPECT_EQ(index, records.size());
        // Clearing returns the number of category nodes it removed and leaves the tree empty.
        EXPECT_EQ(ClearCategoryTree(&tree), static_cast<int>(records.size()));
        EXPECT_EQ(tree.topLevelItemCount(), 0);
    }
}

TEST(CategoryTree, EmptyListOrEmptyTreeChangesNothing)
{
    QTreeWidget tree;
    EXPECT_EQ(ClearCategoryTree(&tree), 0);
    EXPECT_EQ(FindCategoryNode(&tree, 1, false), nullptr);
    TLinkCategoryList list;
    list.push_back(Category(1, 0, "Root"));
    FillCategoryTree(list, &tree);
    TLinkCategoryList empty;
    // An empty list leaves the existing tree as it was, unlike a non-empty fill, which removed the
    // stale item.
    EXPECT_EQ(FillCategoryTree(empty, &tree), 0);
    EXPECT_EQ(Shape(tree), "Root");
    // Other items in a tree are counted as nothing.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"plain"}));
    // An item without a record yields nullptr and is not counted when the tree is cleared.
    EXPECT_EQ(CategoryOfNode(tree.topLevelItem(1)), nullptr);
    EXPECT_EQ(ClearCategoryTree(&tree), 1);
}

TEST(CategoryTree, FindReturnsTheNodeAndCanRevealItWithoutSelecting)
{
    QTreeWidget tree;
    TLinkCategoryList list;
    list.push_back(Category(1, 0, "Root"));
    list.push_back(Category(2, 1, "Books"));
    list.push_back(Category(3, 2, "Novels"));
    list.push_back(Category(4, 1, "Music"));
    FillCategoryTree(list, &tree);
    tree.show();
    tree.collapseAll();
    // The current item is set to the root so the test can check that revealing a node does not
    // move the selection.
    tree.setCurrentItem(tree.topLevelItem(0));

    EXPECT_EQ(FindCategoryNode(&tree, 99, true), nullptr);
    // With reveal false the node is found but its collapsed ancestors stay collapsed.
    QTreeWidgetItem* novels = FindCategoryNode(&tree, 3, false);
    ASSERT_NE(novels, nullptr);
    EXPECT_EQ(novels->text(0).toStdString(), "Novels");
    EXPECT_FALSE(novels->parent()->isExpanded());

    // With reveal true every ancestor up to the root is expanded, and the current item stays on
    // the root.
    EXPECT_EQ(FindCategoryNode(&tree, 3, true), novels);
    EXPECT_TRUE(novels->parent()->isExpanded());
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
}

class CategoryDeleteTest : public testing::Test {
protected:
    TTempDatabase db;
};

// Builds the tree through the store itself. Each reload learns new IDs, and the list follows table
// order root, Books, Music, Novels, so list[1] is Books and list[3] is Novels.
TEST_F(CategoryDeleteTest, DeletingANodeTakesItsBranchFromTreeAndDatabase)
{
    TLinkCategoryList list;
    LoadLinkCategories(7, list);
    const int root = list[0]->ID;
    SaveLinkCategory({0, 7, root, "Books"});
    SaveLinkCategory({0, 7, root, "Music"});
    list.clear();
    LoadLinkCategories(7, list);
    const int books = list[1]->ID;
    SaveLinkCategory({0, 7, books, "Novels"});
    list.clear();
    LoadLinkCategories(7, list);
    TLink link;
    link.profile_id = 7;
    link.link_category = list[3]->ID;  // Novels
    InsertOutgoingLink(link);

    QTreeWidget tree;
    FillCategoryTree(list, &tree);
    ASSERT_EQ(Shape(tree), "Directory Structure(Books(Novels),Music)");
    // Deleting through the tree node removes Books and Novels from the tree and from the table.
    DeleteLinkCategory(FindCategoryNode(&tree, books, false));
    EXPECT_EQ(Shape(tree), "Directory Structure(Music)");

    TLinkCategoryList after;
    LoadLinkCategories(7, after);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1]->category_name, "Music");
    TLinkList links;
    // LoadOutgoingLinks returns the count read, and 0 shows the link filed under Novels went with
    // the branch.
    EXPECT_EQ(LoadOutgoingLinks(7, links), 0);
}

// ---------------------------------------------------------------- link lists

class LinkListTest : public testing::Test {
protected:
    // Each test starts with project 7's root and a Books category whose ID is kept in books. The
    // view gets eleven columns in the order the link fill writes them.
    void SetUp() override
    {
        TLinkCategoryList list;
        LoadLinkCategories(7, list);
        SaveLinkCategory({0, 7, list[0]->ID, "Books"});
        list.clear();
        LoadLinkCategories(7, list);
        books = list[1]->ID;
        for (const char* caption : {"Status", "Type", "Domain", "Outgoing URL", "Link Category", "PR", "Anchor Text",
                                    "Site Description", "Reciprocal URL", "Contact Email", "Date Added"})
            view.AddColumn(caption, 60);
    }

    // Most fields derive from id: page_rank equals id and date_added is 2020, month 1+id, day
    // 10+id. For id 3 that gives April 13.
    std::unique_ptr<TLink> Link(int id, int status, int type, const std::string& url, int category)
    {
        auto link = std::make_unique<TLink>();
        link->ID = id;
        link->profile_id = 7;
        link->link_status = status;
        link->link_type = type;
        link->outgoing_url = url;
        link->link_category = category;
        link->page_rank = id;
        link->anchor = "anchor " + std::to_string(id);
        link->description = "description " + std::to_string(id);
        link->reciprocal_url = "http://back.example.com/" + std::to_string(id);
        link->contact_email = "mail" + std::to_string(id) + "@example.com";
        link->date_added = TDateTime::Encode(2020, 1 + id, 10 + id, 13, 14, 15);
        return link;
    }

    // Reads the texts of the first `columns` cells of one row.
    std::vector<std::string> RowTexts(int row, int columns)
    {
        std::vector<std::string> texts;
        for (int c = 0; c < columns; ++c)
            texts.push_back(TMyListview::ItemText(view.Item(row), c));
        return texts;
    }

    static std::string Date(int year, int month, int day)
    {
        // Formats with the system locale's short date, so the expected text follows the locale the
        // test runs in.
        return QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat).toStdString();
    }

    TTempDatabase db;
    TMyListview view;
    int books = 0;
};

TEST_F(LinkListTest, RowsShowEveryColumnInListOrder)
{
    view.AddItem("old row");
    TLinkList links;
    links.push_back(Link(3, 0, 1, "http://WWW.Example.com/page.html", books));
    links.push_back(Link(1, 1, 0, "https://shop.example.org/", 4242));
    links.push_back(Link(2, 5, 0, "", books));
    // A non-empty fill replaces the old row, leaving exactly the three links.
    EXPECT_EQ(FillLinksListView(links, &view), 0);

    ASSERT_EQ(view.ItemCount(), 3);
    // Status 0 shows Active and type 1 Outbound Only. The domain column holds scheme and host
    // without the path, with the WWW label in lower case. The category ID shows as Books, PR shows
    // page_rank 3, and id 3's date shows April 13.
    EXPECT_EQ(RowTexts(0, 11), (std::vector<std::string>{
                                   "Active", "Outbound Only", "http://www.Example.com", "http://WWW.Example.com/page.html",
                                   "Books", "3", "anchor 3", "description 3", "http://back.example.com/3",
                                   "mail3@example.com", Date(2020, 4, 13)}));
    // Status 1 shows Inactive and type 0 Link Partner. Category 4242 has no row, so its column is
    // empty.
    EXPECT_EQ(RowTexts(1, 5), (std::vector<std::string>{"Inactive", "Link Partner", "https://shop.example.org",
                                                        "https://shop.example.org/", ""}));
    // Status 5 also shows Inactive, and an empty URL still gives the status and type columns.
    EXPECT_EQ(RowTexts(2, 2), (std::vector<std::string>{"Inactive", "Link Partner"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(TMyListview::ItemData(view.Item(row)), links[static_cast<size_t>(row)]->ID);

    // An empty list leaves the rows.
    EXPECT_EQ(FillLinksListView(TLinkList{}, &view), 0);
    EXPECT_EQ(view.ItemCount(), 3);
}

TEST_F(LinkListTest, CheckListLeadsWithTheCheckResult)
{
    TLinkList links;
    // States -1 and 7 both show Unknown, 1 shows Present and 0 Not Present.
    const int states[] = {-1, 1, 0, 7};
    for (int i = 0; i < 4; ++i) {
        links.push_back(Link(i + 1, 0, 0, "http://site" + std::to_string(i) + ".example.com/", books));
        links.back()->check_state = states[i];
    }
    FillPartnerCheckListView(links, &view);
    ASSERT_EQ(view.ItemCount(), 4);
    const char* valid[] = {"Unknown", "Present", "Not Present", "Unknown"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The check result is column 0, so every link column moves one to the right. The date
        // lands in column 11: id i+1 gives month 2+i, day 11+i.
        const auto texts = RowTexts(i, 12);
        EXPECT_EQ(texts[0], valid[i]);
        EXPECT_EQ(texts[1], "Active");
        EXPECT_EQ(texts[4], links[static_cast<size_t>(i)]->outgoing_url);
        EXPECT_EQ(texts[5], "Books");
        EXPECT_EQ(texts[11], Date(2020, 2 + i, 11 + i));
    }
}

TEST_F(LinkListTest, RowsKeepTheirLinkThroughSorting)
{
    TLinkList links;
    links.push_back(Link(11, 0, 0, "http://c.example.com/", books));
    links.push_back(Link(12, 1, 1, "http://a.example.com/", books));
    links.push_back(Link(13, 0, 1, "http://b.example.com/", books));
    FillLinksListView(links, &view);
    std::map<qint64, std::string> urlOf;
    for (const auto& l : links)
        urlOf[l->ID] = l->outgoing_url;

    struct TStep {
        int column;
        std::vector<std::string> urls;
    };
    // Clicking the URL column sorts ascending, and clicking it again sorts descending. Clicking
    // status then puts the two Active rows, c and b, before the Inactive row a, with c still ahead
    // of b.
    const TStep steps[] = {
        {3, {"http://a.example.com/", "http://b.example.com/", "http://c.example.com/"}},
        {3, {"http://c.example.com/", "http://b.example.com/", "http://a.example.com/"}},
        {0, {"http://c.example.com/", "http://b.example.com/", "http://a.example.com/"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.column);
        view.ColumnClick(step.column);
        std::vector<std::string> urls;
        for (int row = 0; row < view.ItemCount(); ++row) {
            urls.push_back(TMyListview::ItemText(view.Item(row), 3));
            // Each row's ID must still map to the URL shown, so item data moves with the row's
            // text when sorting.
            EXPECT_EQ(urls.back(), urlOf[TMyListview::ItemData(view.Item(row))]);
        }
        EXPECT_EQ(urls, step.urls);
    }
}

}  // namespace
