// The tracked keywords on screen: rows name their keyword by ID, so a sorted
// list still leads to the right record.
#include "myListView.h"
#include "uTrackKeywordsList.h"

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TKey> Key(int32_t id, const std::string& keyword, const std::string& url)
{
    auto key = std::make_unique<TKey>();
    key->ID = id;
    key->profile_id = 1;
    key->keyword = keyword;
    key->url = url;
    return key;
}
}

TEST(KeywordListView, RowsShowKeywordAndUrlAndLeadBackToTheirRecord)
{
    TMyListview view;
    view.AddColumn("Keyword", 200);
    view.AddColumn("URL", 200);
    view.AddItem("left from before", {"x"}, 99);

    TKeyList list;
    EXPECT_EQ(FillKeywordListView(list, &view), 0);  // an empty list leaves the rows alone
    ASSERT_EQ(view.ItemCount(), 1);

    list.push_back(Key(12, "zebra shoes", "http://z.example.com/"));
    list.push_back(Key(5, "apple pie", "http://a.example.com/"));
    list.push_back(Key(30, "mango", "http://m.example.com/"));
    EXPECT_EQ(FillKeywordListView(list, &view), 0);
    ASSERT_EQ(view.ItemCount(), 3);
    EXPECT_EQ(TMyListview::ItemText(view.Item(0), 0), "zebra shoes");
    EXPECT_EQ(TMyListview::ItemText(view.Item(0), 1), "http://z.example.com/");

    view.ColumnClick(0);  // sorted by keyword: row numbers no longer match the list
    ASSERT_EQ(TMyListview::ItemText(view.Item(0), 0), "apple pie");
    for (int i = 0; i < view.ItemCount(); ++i) {
        TKey* key = KeyOfItem(list, view.Item(i));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->keyword, TMyListview::ItemText(view.Item(i), 0));
        EXPECT_EQ(key->url, TMyListview::ItemText(view.Item(i), 1));
    }

    TKeyList other;
    other.push_back(Key(7, "apple pie", "http://a.example.com/"));
    EXPECT_EQ(KeyOfItem(other, view.Item(0)), nullptr);
    EXPECT_EQ(KeyOfItem(list, nullptr), nullptr);
}
