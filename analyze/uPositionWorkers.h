#pragma once
// The position checks of tracked keywords (slots 13-15), without widgets.
//
// A queue item names one keyword: "ID--##--keyword--##--URL". The worker
// posts one wcPositionResult per keyword it checked:
//   int2 / int1 / int3  Google / Yahoo / MSN position (-1 when no page came)
//   int5 / int6 / int7  Google / Yahoo / Yahoo-again backlinks (-1 likewise);
//                       the second Yahoo count is the figure kept for MSN
//   int8 the keyword's ID, str2 the URL, str3 the keyword.
#include "uAnalyzeWorkers.h"
#include "uTrackKeywords.h"

#include <cstdint>
#include <string>

inline constexpr const char* PositionsItemSeparator = "--##--";

struct TPositionsItem {
    int32_t id = 0;  // 0 when the text before the first separator is no number
    std::string keyword;
    std::string url;
};

// The queue item of a tracked keyword.
std::string PositionsQueueItem(const TKey& key);
// Splits an item at its first and its last separator, each part trimmed; a
// keyword that itself holds the separator still comes back whole. False when
// the item holds no separator at all.
bool SplitPositionsQueueItem(const std::string& item, TPositionsItem& parts);

// Takes items until the queue is empty or PositionInfo.stop is set; for each,
// three position searches with the job's templates and three link counts,
// then two pauses of 1500..3999 ms (only the second for an item that does
// not split).
void PositionsThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);
