#pragma once
// Tracked keywords of a project (table keywords) and their position history
// (table keyword_data: one row per keyword, engine and check). Main thread
// only; the position workers never touch these tables.
//
// Stored positions and backlink counts:
//   1..100  the site's rank among the first 100 results;
//   0       the result page came and did not list the site ("Not Top 100");
//   -1      PositionFailed: no answer came, so nothing was measured. Never a
//           rank: comparisons, best-of and trends must leave such rows out.
// A backlink count of -1 means the same: the count could not be fetched.
#include "uDateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int PositionFailed = -1;

// One keywords row.
struct TKey {
    int32_t ID = 0;  // not read when the record is added
    int32_t profile_id = 0;
    std::string keyword;  // the phrase exactly as typed
    std::string url;      // the page whose position is tracked
};

// Records stay at one address while the list grows; dropping the list frees them.
using TKeyList = std::vector<std::unique_ptr<TKey>>;

// One keyword_data row.
struct TPositionRecord {
    int32_t keyword_id = 0;
    std::string engine_name;  // "Google", "Yahoo" or "MSN"
    TDateTime date;
    int32_t position = 0;   // see the header note; -1 failed
    int32_t backlinks = 0;  // -1 failed
};

// True when a record of the list has the same keyword and url (byte for byte,
// case counts); ID and profile_id are not compared.
bool KeywordExists(const TKeyList& list, const TKey& key);
// The same, passing over records whose ID is exceptID: asks whether an edit of
// that record would duplicate another tracked keyword.
bool KeywordExists(const TKeyList& list, const TKey& key, int32_t exceptID);
// The record with that ID; nullptr when the list holds none.
TKey* FindKeyById(const TKeyList& list, int64_t id);

// Appends a keywords row (profile_id, keyword, url); the record's ID is not
// used. True.
bool AddKeyword(const TKey& key);
// Rewrites the row with the record's ID; nothing when there is none. True.
bool UpdateKeyword(const TKey& key);
// Deletes the row with the record's ID and every history row of that ID, the
// history also when the keyword row is already gone. True.
bool DeleteKeyword(const TKey& key);
// Appends one record per keywords row of the project, in table order; the list
// is not emptied first. The number appended.
int LoadKeywords(int32_t profileId, TKeyList& list);
// Frees every record and empties the list; the number removed.
int ClearKeywordList(TKeyList& list);
// Appends a history row dated now. True.
bool AddPositionRecord(int32_t keywordId, const std::string& engineName, int32_t position, int32_t backlinks);

// Appends the history rows of one keyword, in table order; the number appended.
int LoadPositionHistory(int32_t keywordId, std::vector<TPositionRecord>& rows);

// Texts the position lists show: the rank, "Not Top 100" for 0, "Failed" for
// a failed check; a count, or "Failed".
std::string PositionText(int32_t position);
std::string BacklinksText(int32_t backlinks);
