/*
 * Reads and writes the keywords and keyword_data tables and searches in-memory key lists. Each
 * database call opens its own table cursor on the file that GetDatabaseFileName names. Every
 * writer inserts, or locates a row by ID, then posts and returns true whether or not a row was
 * found. Each loader filters by one ID and appends to the caller's container. DeleteKeyword also
 * removes the keyword's history rows inside one write batch.
 */
#include "uTrackKeywords.h"

#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uWriteBatch.h"

namespace {
// Only keyword and url are compared, byte for byte. Records of different projects with the same
// phrase and page therefore match.
bool SameKeyword(const TKey& a, const TKey& b)
{
    return a.keyword == b.keyword && a.url == b.url;
}

// ID is never written here, so an Edit keeps the row's own ID.
void WriteKeyColumns(TTableCursor& t, const TKey& key)
{
    t.FieldByName("profile_id").SetAsInteger(key.profile_id);
    t.FieldByName("keyword").SetAsString(key.keyword);
    t.FieldByName("url").SetAsString(key.url);
}
}

bool KeywordExists(const TKeyList& list, const TKey& key)
{
    for (const auto& entry : list)
        if (SameKeyword(*entry, key))
            return true;
    return false;
}

// Passing the edited record's own ID keeps it from matching itself. When record 7 is renamed, it
// is compared only against the other records.
bool KeywordExists(const TKeyList& list, const TKey& key, int32_t exceptID)
{
    for (const auto& entry : list)
        if (entry->ID != exceptID && SameKeyword(*entry, key))
            return true;
    return false;
}

TKey* FindKeyById(const TKeyList& list, int64_t id)
{
    for (const auto& key : list)
        if (key->ID == id)
            return key.get();
    return nullptr;
}

bool AddKeyword(const TKey& key)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keywords");
    t.Insert();
    WriteKeyColumns(t, key);
    t.Post();
    t.Refresh();
    return true;
}

bool UpdateKeyword(const TKey& key)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keywords");
    // When no row has the ID, the cursor is not moved onto one and nothing is written. True is
    // still returned.
    if (t.Locate("ID", static_cast<int64_t>(key.ID))) {
        t.Edit();
        WriteKeyColumns(t, key);
        t.Post();
    }
    return true;
}

bool DeleteKeyword(const TKey& key)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keywords");
    if (t.Locate("ID", static_cast<int64_t>(key.ID)))
        t.Delete();
    t.Refresh();
    t.Close();

    // Orphaned history goes too: its keyword row may have been removed before.
    // One transaction for a year of daily rows: a blink instead of seconds.
    TWriteBatch batch(GetDatabaseFileName());
    // The batch object lives until the function returns, so it spans every history deletion below.
    t.Open(GetDatabaseFileName(), "keyword_data");
    t.First();
    // Each pass deletes the located row and searches again until no row of the ID is left. For
    // three history rows of keyword 7, the loop runs three times.
    while (t.Locate("keyword_id", static_cast<int64_t>(key.ID)))
        t.Delete();
    t.Refresh();
    t.Close();
    return true;
}

int LoadKeywords(int32_t profileId, TKeyList& list)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keywords");
    // The profile ID goes through QuotedFilterValue rather than straight into the filter text. The
    // filter is cleared after the loop.
    t.ApplyFilter("profile_id = " + QuotedFilterValue(std::to_string(profileId)));
    int count = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        auto key = std::make_unique<TKey>();
        key->ID = t.FieldByName("ID").AsInteger();
        key->profile_id = t.FieldByName("profile_id").AsInteger();
        key->keyword = t.FieldByName("keyword").AsString();
        key->url = t.FieldByName("url").AsString();
        list.push_back(std::move(key));
        ++count;
    }
    t.ClearFilter();
    return count;
}

int ClearKeywordList(TKeyList& list)
{
    // The size is read before clear, because clearing frees every record through its unique_ptr
    // and leaves the size at 0.
    int count = static_cast<int>(list.size());
    list.clear();
    return count;
}

bool AddPositionRecord(int32_t keywordId, const std::string& engineName, int32_t position, int32_t backlinks)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keyword_data");
    t.Insert();
    t.FieldByName("keyword_id").SetAsInteger(keywordId);
    t.FieldByName("engine_name").SetAsString(engineName);
    // The date is taken when the row is stored, not passed in by the caller.
    t.FieldByName("date").SetAsDateTime(TDateTime::Now());
    t.FieldByName("position").SetAsInteger(position);
    t.FieldByName("backlinks").SetAsInteger(backlinks);
    t.Post();
    t.Refresh();
    return true;
}

int LoadPositionHistory(int32_t keywordId, std::vector<TPositionRecord>& rows)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "keyword_data");
    t.ApplyFilter("keyword_id = " + QuotedFilterValue(std::to_string(keywordId)));
    int count = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        TPositionRecord row;
        row.keyword_id = t.FieldByName("keyword_id").AsInteger();
        row.engine_name = t.FieldByName("engine_name").AsString();
        row.date = t.FieldByName("date").AsDateTime();
        row.position = t.FieldByName("position").AsInteger();
        row.backlinks = t.FieldByName("backlinks").AsInteger();
        rows.push_back(std::move(row));
        ++count;
    }
    t.ClearFilter();
    return count;
}

// Every negative value, PositionFailed included, reads "Failed". 0 gives "Not Top 100" and 12
// gives "12".
std::string PositionText(int32_t position)
{
    if (position < 0)
        return "Failed";
    return position == 0 ? "Not Top 100" : std::to_string(position);
}

// Only a negative count is a failure. A count of 0 prints "0".
std::string BacklinksText(int32_t backlinks)
{
    return backlinks < 0 ? "Failed" : std::to_string(backlinks);
}
