#pragma once
// The banned-site check's worker (slot 5) and its rating, without widgets.
#include "uAnalyzeWorkers.h"

#include <string>

// What a wcBannedResult record carries besides str2 (the link), str1 (its
// page rank text) and int4 (its indexed pages): whether each query was
// answered at all.
constexpr int BannedAnswered = 1;
inline bool BannedRankAnswered(const TDetailsRecord& details) { return details.int1 == BannedAnswered; }
inline bool BannedCountAnswered(const TDetailsRecord& details) { return details.int2 == BannedAnswered; }

// The Banned Likelyhood of a link: "High" without rank and indexed pages,
// "Medium" without one of them, "Low" with both; "Unknown" when either
// query got no answer, since a failed request says nothing about a ban.
std::string BannedRating(const std::string& rank, bool rankAnswered, int indexedPages, bool countAnswered);
std::string BannedRating(const TDetailsRecord& details);

// Walks BannedList by BannedInfo.index, one wcBannedResult per link, until
// the list is exhausted or the check is cancelled.
void BannedCheckThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);
