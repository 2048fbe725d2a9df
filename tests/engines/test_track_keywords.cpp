/*
 * Checks keyword tracking against a temporary database: adding, loading, updating and deleting a
 * project's keywords, recording position history per keyword, and turning stored positions into
 * display text. Helpers build TKey records, flatten keyword lists and history rows into strings
 * for matchers, and count keyword_data rows directly through a table cursor. The fixture holds a
 * TTempDatabase for each test's lifetime, and AddAll adds keywords and then reloads the project's
 * list, so tests work with the IDs the table assigned.
 */
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uTrackKeywords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
// The ID given here is not used by AddKeyword; the table assigns its own.
TKey Key(int32_t id, int32_t profile, const std::string& keyword, const std::string& url)
{
    TKey key;
    key.ID = id;
    key.profile_id = profile;
    key.keyword = keyword;
    key.url = url;
    return key;
}

std::vector<std::string> Texts(const TKeyList& list)
{
    std::vector<std::string> texts;
    for (const auto& key : list)
        texts.push_back(std::to_string(key->profile_id) + " " + key->keyword + " | " + key->url);
    return texts;
}

// Each row becomes "keyword_id engine position backlinks"; a failed lookup shows as e.g. "MSN -1
// -1". It also checks that the returned count matches the rows loaded.
std::vector<std::string> History(int32_t keywordId)
{
    std::vector<TPositionRecord> rows;
    int count = LoadPositionHistory(keywordId, rows);
    EXPECT_EQ(count, static_cast<int>(rows.size()));
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.push_back(std::to_string(row.keyword_id) + " " + row.engine_name + " " + std::to_string(row.position) +
                        " " + std::to_string(row.backlinks));
    return texts;
}

// Walks the whole keyword_data table with no filter, so it counts history rows of every keyword.
int KeywordDataRows()
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keyword_data");
    int n = 0;
    for (t.First(); !t.Eof(); t.Next())
        ++n;
    return n;
}

class TrackKeywordsTest : public ::testing::Test {
protected:
    // Adds the keywords and returns the project's list as loaded after.
    TKeyList AddAll(std::initializer_list<TKey> keys, int32_t profile = 1)
    {
        for (const auto& key : keys)
            EXPECT_TRUE(AddKeyword(key));
        TKeyList list;
        LoadKeywords(profile, list);
        return list;
    }

    TTempDatabase db;
};
}

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Equality compares keyword text and URL byte for byte; ID and project are ignored, while letter
// case and trailing blanks count.
TEST_F(TrackKeywordsTest, KeywordsAreEqualOnlyWithTheSamePhraseAndUrlByteForByte)
{
    TKeyList list = AddAll({Key(0, 1, "blue widgets", "http://www.example.com/"),
                            Key(0, 1, "red widgets", "http://www.example.com/red.html")});
    ASSERT_EQ(list.size(), 2u);
    struct TCase {
        const char* name;
        TKey key;
        bool exists;
    };
    const TCase cases[] = {
        {"the same pair, other ID and project", Key(99, 7, "blue widgets", "http://www.example.com/"), true},
        {"other letter case", Key(0, 1, "Blue Widgets", "http://www.example.com/"), false},
        {"other URL", Key(0, 1, "blue widgets", "http://www.example.com/red.html"), false},
        {"trailing blank", Key(0, 1, "blue widgets ", "http://www.example.com/"), false},
        {"URL in other case", Key(0, 1, "red widgets", "http://www.example.com/Red.html"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeywordExists(list, c.key), c.exists);
    }
    // An empty list never reports a match.
    EXPECT_FALSE(KeywordExists(TKeyList{}, *list[0]));
    EXPECT_TRUE(KeywordExists(list, *list[1]));  // a record of the list finds itself
}

// The third argument leaves out the record with that ID, so an edited record is not counted as a
// duplicate of itself.
TEST_F(TrackKeywordsTest, AnEditIsTestedAgainstTheOtherKeywordsOnly)
{
    TKeyList list = AddAll({Key(0, 1, "blue widgets", "http://a.example.com/"),
                            Key(0, 1, "red widgets", "http://a.example.com/")});
    ASSERT_EQ(list.size(), 2u);
    // The tab edits the record in the list, then asks before storing it.
    TKey& edited = *list[1];
    edited.keyword = "red widgets";  // unchanged text: no other keyword has it
    EXPECT_FALSE(KeywordExists(list, edited, edited.ID));
    edited.keyword = "green widgets";
    EXPECT_FALSE(KeywordExists(list, edited, edited.ID));
    edited.keyword = "blue widgets";  // now the same as the first keyword
    EXPECT_TRUE(KeywordExists(list, edited, edited.ID));
}

// LoadKeywords keeps only the given project's rows and appends them to the list in table order.
TEST_F(TrackKeywordsTest, LoadAppendsTheProjectsKeywordsInTableOrder)
{
    AddKeyword(Key(0, 1, "first", "http://one.example.com/"));
    AddKeyword(Key(0, 2, "other project", "http://two.example.com/"));
    AddKeyword(Key(55, 1, "second's \"quoted\"", "http://one.example.com/b"));  // the ID given is not used

    TKeyList list;
    EXPECT_EQ(LoadKeywords(1, list), 2);
    EXPECT_THAT(Texts(list), ElementsAre("1 first | http://one.example.com/",
                                         "1 second's \"quoted\" | http://one.example.com/b"));
    // IDs come from the table and rise in the order the rows were added.
    EXPECT_GT(list[0]->ID, 0);
    EXPECT_GT(list[1]->ID, list[0]->ID);
    EXPECT_NE(list[1]->ID, 55);

    // Not emptied first: a second load without clearing doubles the list.
    EXPECT_EQ(LoadKeywords(1, list), 2);
    EXPECT_EQ(list.size(), 4u);
    // ClearKeywordList returns how many entries it removed: 4 here, 0 for an empty list; project 3
    // has no keywords.
    EXPECT_EQ(ClearKeywordList(list), 4);
    EXPECT_THAT(list, IsEmpty());
    EXPECT_EQ(ClearKeywordList(list), 0);
    EXPECT_EQ(LoadKeywords(3, list), 0);
}

// UpdateKeyword finds the row by the record's ID alone and rewrites its keyword and URL.
TEST_F(TrackKeywordsTest, UpdateRewritesTheRowWithTheRecordsIdOnly)
{
    TKeyList list = AddAll({Key(0, 1, "alpha", "http://a.example.com/"), Key(0, 1, "beta", "http://b.example.com/")});
    ASSERT_EQ(list.size(), 2u);
    TKey changed = *list[1];
    changed.keyword = "beta two";
    changed.url = "http://b2.example.com/";
    EXPECT_TRUE(UpdateKeyword(changed));
    // An ID with no row still returns true and adds nothing, as the reload below shows only two
    // keywords.
    EXPECT_TRUE(UpdateKeyword(Key(list[1]->ID + 1000, 1, "ghost", "http://ghost.example.com/")));

    TKeyList again;
    LoadKeywords(1, again);
    EXPECT_THAT(Texts(again), ElementsAre("1 alpha | http://a.example.com/", "1 beta two | http://b2.example.com/"));
    EXPECT_EQ(again[1]->ID, list[1]->ID);
}

TEST_F(TrackKeywordsTest, HistoryRowsComeBackPerKeywordInTableOrder)
{
    TKeyList list = AddAll({Key(0, 1, "alpha", "http://a.example.com/"), Key(0, 1, "beta", "http://b.example.com/")});
    int a = list[0]->ID, b = list[1]->ID;
    // The two timestamps bracket the inserts, so each stored date must fall between them.
    TDateTime before = TDateTime::Now();
    AddPositionRecord(a, "Google", 3, 120);
    AddPositionRecord(b, "Google", 0, 0);
    AddPositionRecord(a, "Yahoo", 0, 7);
    // PositionFailed is stored as -1, which is how History shows it below.
    AddPositionRecord(a, "MSN", PositionFailed, -1);
    TDateTime after = TDateTime::Now();

    EXPECT_THAT(History(a), ElementsAre(std::to_string(a) + " Google 3 120", std::to_string(a) + " Yahoo 0 7",
                                        std::to_string(a) + " MSN -1 -1"));
    EXPECT_THAT(History(b), ElementsAre(std::to_string(b) + " Google 0 0"));
    // An ID with no history rows gives an empty list.
    EXPECT_THAT(History(b + 1000), IsEmpty());

    std::vector<TPositionRecord> rows;
    LoadPositionHistory(a, rows);
    for (const auto& row : rows) {
        EXPECT_GE(row.date, before);
        EXPECT_LE(row.date, after);
    }

    // A position of 0 is a stored 0, not a column left empty.
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keyword_data");
    // The keyword_id filter compares against a quoted value.
    t.ApplyFilter("keyword_id = '" + std::to_string(b) + "'");
    ASSERT_FALSE(t.Eof());
    EXPECT_FALSE(t.FieldByName("position").IsNull());
    EXPECT_FALSE(t.FieldByName("backlinks").IsNull());
}

// Key a gets four history rows and b gets three; after the delete only b's three remain, and the
// raw row count of 3 shows no other rows were left behind.
TEST_F(TrackKeywordsTest, DeleteRemovesTheKeywordAndAllItsHistory)
{
    TKeyList list = AddAll({Key(0, 1, "alpha", "http://a.example.com/"), Key(0, 1, "beta", "http://b.example.com/")});
    int a = list[0]->ID, b = list[1]->ID;
    for (const char* engine : {"Google", "Yahoo", "MSN"}) {
        AddPositionRecord(a, engine, 1, 10);
        AddPositionRecord(b, engine, 2, 20);
    }
    AddPositionRecord(a, "Google", 4, 11);

    EXPECT_TRUE(DeleteKeyword(*list[0]));
    TKeyList left;
    LoadKeywords(1, left);
    EXPECT_THAT(Texts(left), ElementsAre("1 beta | http://b.example.com/"));
    EXPECT_THAT(History(a), IsEmpty());
    EXPECT_EQ(History(b).size(), 3u);
    EXPECT_EQ(KeywordDataRows(), 3);
}

// A second delete, when the keyword row is already gone, still returns true and clears history for
// that ID only; the row for gone.ID + 1 is kept.
TEST_F(TrackKeywordsTest, DeleteRemovesHistoryEvenWhenTheKeywordRowIsGone)
{
    TKeyList list = AddAll({Key(0, 1, "alpha", "http://a.example.com/")});
    TKey gone = *list[0];
    AddPositionRecord(gone.ID, "Google", 5, 50);
    AddPositionRecord(gone.ID, "Yahoo", 6, 60);
    ASSERT_TRUE(DeleteKeyword(gone));

    // History of an ID whose keyword row was removed before, e.g. by hand.
    AddPositionRecord(gone.ID, "MSN", 7, 70);
    AddPositionRecord(gone.ID + 1, "MSN", 8, 80);
    EXPECT_TRUE(DeleteKeyword(gone));
    EXPECT_THAT(History(gone.ID), IsEmpty());
    EXPECT_EQ(History(gone.ID + 1).size(), 1u);
}

// A positive value shows as the number itself. A 0 position reads "Not Top 100" while 0 backlinks
// read "0", and PositionFailed reads "Failed" in both.
TEST(PositionTexts, FailedIsNeverShownAsARankOrACount)
{
    struct TCase {
        int value;
        const char* position;
        const char* backlinks;
    };
    const TCase cases[] = {
        {1, "1", "1"}, {100, "100", "100"}, {0, "Not Top 100", "0"}, {PositionFailed, "Failed", "Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PositionText(c.value), c.position);
        EXPECT_EQ(BacklinksText(c.value), c.backlinks);
    }
}
