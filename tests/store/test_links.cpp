/*
 * Tests the outgoing-link store against a fresh scratch database for each test. SampleLink fills
 * every stored field with values that are easy to lose on a round trip: a leading blank, non-ASCII
 * bytes, embedded quotes and times down to the millisecond. ExpectSameStoredFields compares those
 * fields after a load. Links are written with InsertOutgoingLink, read back per project with
 * LoadOutgoingLinks, which appends to the list it is given, and rewritten by ID with
 * UpdateOutgoingLink. A final table checks the texts shown for link status, link type and check
 * state.
 */
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uLinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds one record with every stored field set, so a column that is dropped or mangled on insert
// or load shows up as a field mismatch; only profile and URL vary between calls.
TLink SampleLink(int profile, const std::string& url)
{
    TLink link;
    link.profile_id = profile;
    link.link_status = 1;
    link.link_type = 1;
    link.link_category = 12;
    link.page_rank = 6;
    link.date_added = TDateTime::Encode(2021, 3, 4);
    link.date_removed = TDateTime::Encode(2022, 5, 6, 7, 8, 9, 123);
    link.date_reminder = TDateTime::Encode(1899, 12, 30, 0, 0, 0, 1);
    link.date_renewal = TDateTime::Encode(2030, 12, 31, 23, 59, 59, 999);
    link.outgoing_url = url;
    // The leading blank and the non-ASCII bytes must load back unchanged, so loading neither trims
    // nor re-encodes the anchor.
    link.anchor = " Anchor \xC3\xA9";
    // Single and double quotes inside the text must survive the write and the load.
    link.description = "It's a \"quoted\" description";
    link.reciprocal_url = "http://partner.example.com/links.html";
    link.contact_email = "owner@example.com";
    link.meta_description = "meta d";
    link.meta_keywords = "meta, k";
    return link;
}

// Every stored field, ID and check_state aside.
void ExpectSameStoredFields(const TLink& a, const TLink& b)
{
    EXPECT_EQ(a.profile_id, b.profile_id);
    EXPECT_EQ(a.link_status, b.link_status);
    EXPECT_EQ(a.link_type, b.link_type);
    EXPECT_EQ(a.link_category, b.link_category);
    EXPECT_EQ(a.page_rank, b.page_rank);
    EXPECT_EQ(a.date_added, b.date_added);
    EXPECT_EQ(a.date_removed, b.date_removed);
    EXPECT_EQ(a.date_reminder, b.date_reminder);
    EXPECT_EQ(a.date_renewal, b.date_renewal);
    EXPECT_EQ(a.outgoing_url, b.outgoing_url);
    EXPECT_EQ(a.anchor, b.anchor);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.reciprocal_url, b.reciprocal_url);
    EXPECT_EQ(a.contact_email, b.contact_email);
    EXPECT_EQ(a.meta_description, b.meta_description);
    EXPECT_EQ(a.meta_keywords, b.meta_keywords);
}

// Keeps list order, so one comparison checks both which rows were loaded and their order.
std::vector<std::string> Urls(const TLinkList& list)
{
    std::vector<std::string> urls;
    for (const auto& link : list)
        urls.push_back(link->outgoing_url);
    return urls;
}

// The member builds a scratch database before each test and removes it afterwards, so every test
// starts with empty tables.
class LinkStoreTest : public testing::Test {
protected:
    TTempDatabase db;
};

}  // namespace

TEST_F(LinkStoreTest, InsertedLinksLoadBackWithEveryFieldInTableOrder)
{
    const TLink first = SampleLink(7, "http://one.example.com/");
    TLink zeroDates = SampleLink(7, "http://two.example.com/");
    // Default TDateTime values and empty meta strings must come back as defaults and empties, not
    // as some other date or text.
    zeroDates.date_removed = zeroDates.date_reminder = zeroDates.date_renewal = TDateTime();
    zeroDates.meta_description.clear();
    zeroDates.meta_keywords.clear();
    TLink stale = SampleLink(7, "http://three.example.com/");
    stale.ID = 99;  // never written: the database numbers the row
    // check_state is not stored: every load below gives -1, whatever was written.
    stale.check_state = 1;

    EXPECT_EQ(InsertOutgoingLink(first), 1);
    // A row of another project sits between the others, so the load must filter by project rather
    // than take neighbouring rows.
    EXPECT_EQ(InsertOutgoingLink(SampleLink(8, "http://other-project.example.com/")), 1);
    EXPECT_EQ(InsertOutgoingLink(zeroDates), 1);
    EXPECT_EQ(InsertOutgoingLink(stale), 1);
    // Inserting does not write the assigned ID back into the record.
    EXPECT_EQ(stale.ID, 99);

    TLinkList list;
    // Loading appends, and its return value counts only the rows it added: 3 here, although the
    // list ends with 4 entries.
    list.push_back(std::make_unique<TLink>(SampleLink(1, "already there")));
    EXPECT_EQ(LoadOutgoingLinks(7, list), 3);
    EXPECT_EQ(Urls(list), (std::vector<std::string>{"already there", "http://one.example.com/",
                                                    "http://two.example.com/", "http://three.example.com/"}));
    const TLink* expected[] = {&first, &zeroDates, &stale};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The index is offset by one to skip the entry that was in the list before the load.
        const TLink& loaded = *list[i + 1];
        ExpectSameStoredFields(loaded, *expected[i]);
        EXPECT_EQ(loaded.check_state, -1);
        EXPECT_GT(loaded.ID, 0);
        // IDs rise in insertion order, which shows the load follows table order.
        if (i > 0) {
            EXPECT_GT(loaded.ID, list[i]->ID);
        }
    }
    EXPECT_NE(list[3]->ID, 99);
}

TEST_F(LinkStoreTest, LoadOfAProjectWithoutLinksLeavesTheList)
{
    InsertOutgoingLink(SampleLink(7, "x"));
    TLinkList list;
    list.push_back(std::make_unique<TLink>());
    // With no rows for the project the count is 0 and the existing entry stays, so loading never
    // clears the list.
    EXPECT_EQ(LoadOutgoingLinks(8, list), 0);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(LinkStoreTest, UpdateRewritesOnlyTheRowWithTheRecordsId)
{
    InsertOutgoingLink(SampleLink(7, "a"));
    InsertOutgoingLink(SampleLink(8, "b"));
    InsertOutgoingLink(SampleLink(7, "c"));
    TLinkList seven, eight;
    LoadOutgoingLinks(7, seven);
    LoadOutgoingLinks(8, eight);
    ASSERT_EQ(seven.size(), 2u);
    ASSERT_EQ(eight.size(), 1u);

    // Whatever project the record names, the row is found by its ID alone.
    TLink changed = SampleLink(9, "b changed");
    // The ID comes from the loaded row, because the update finds its row by ID alone.
    changed.ID = eight[0]->ID;
    changed.link_status = 0;
    changed.link_type = 0;
    changed.page_rank = 2;
    changed.date_added = TDateTime::Encode(2024, 2, 29, 12, 0, 0, 5);
    changed.check_state = 0;
    EXPECT_EQ(UpdateOutgoingLink(changed), 1);

    TLinkList after;
    // Loading under project 9 shows the update rewrote profile_id along with every other stored
    // field.
    LoadOutgoingLinks(9, after);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->ID, changed.ID);
    ExpectSameStoredFields(*after[0], changed);
    EXPECT_EQ(after[0]->check_state, -1);

    TLinkList untouched;
    LoadOutgoingLinks(7, untouched);
    ASSERT_EQ(untouched.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        ExpectSameStoredFields(*untouched[i], *seven[i]);
    TLinkList none;
    // Project 8 lost its only row to project 9.
    EXPECT_EQ(LoadOutgoingLinks(8, none), 0);

    // A record whose row is gone changes nothing.
    TLink missing = SampleLink(7, "missing");
    missing.ID = 12345;
    // The call still reports 1 when no row has the ID, and the table is left as it was.
    EXPECT_EQ(UpdateOutgoingLink(missing), 1);
    TLinkList again;
    LoadOutgoingLinks(7, again);
    EXPECT_EQ(Urls(again), (std::vector<std::string>{"a", "c"}));
}

// 0 and 1 have their own texts, and any other value falls to the second status and type text and
// to Unknown. -1 matters because it is the check_state that every load gives.
TEST(LinkTexts, StatusTypeAndCheckState)
{
    struct TCase {
        int value;
        const char* status;
        const char* type;
        const char* check;
    };
    const TCase cases[] = {
        {0, "Active", "Link Partner", "Not Present"},
        {1, "Inactive", "Outbound Only", "Present"},
        {-1, "Inactive", "Outbound Only", "Unknown"},
        {2, "Inactive", "Outbound Only", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LinkStatusText(c.value), c.status);
        EXPECT_EQ(LinkTypeText(c.value), c.type);
        EXPECT_EQ(CheckStateText(c.value), c.check);
    }
}
