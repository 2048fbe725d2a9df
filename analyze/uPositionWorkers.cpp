/*
 * Packs tracked keywords into queue items and runs the position workers. Each item is split back
 * into ID, keyword and URL. The worker then searches three engines with templates copied from
 * PositionInfo, takes three link counts and posts everything as one wcPositionResult record.
 */
#include "uPositionWorkers.h"

#include "uFindPositions.h"
#include "uStrings.h"

#include <cstring>

namespace {

constexpr int PauseBaseMs = 1500;
constexpr int PauseRange = 2500;

}  // namespace

std::string PositionsQueueItem(const TKey& key)
{
    // For ID 7, keyword "blue widgets" and URL "example.com", the item is "7--##--blue
    // widgets--##--example.com".
    return std::to_string(key.ID) + PositionsItemSeparator + key.keyword + PositionsItemSeparator + key.url;
}

bool SplitPositionsQueueItem(const std::string& item, TPositionsItem& parts)
{
    const size_t separator = std::strlen(PositionsItemSeparator);
    const size_t first = item.find(PositionsItemSeparator);
    if (first == std::string::npos)
        return false;
    int id = 0;
    // An ID that is not a whole number becomes 0 and does not fail the split.
    parts.id = WholeNumber(Trim(item.substr(0, first)), id) ? id : 0;
    // The URL follows the last separator: a keyword may hold one, a URL
    // practically never does.
    const size_t last = item.rfind(PositionsItemSeparator);
    // With a single separator, as in "7--##--blue widgets", everything after it is the keyword and
    // the URL is left empty.
    if (last == first) {
        parts.keyword = Trim(item.substr(first + separator));
        parts.url.clear();
    } else {
        parts.keyword = Trim(item.substr(first + separator, last - first - separator));
        parts.url = Trim(item.substr(last + separator));
    }
    return true;
}

void PositionsThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    // Each worker keeps its own copies of the three templates. They are filled by the copy step
    // passed last to RunQueueWorker, so the per-item body reads no shared state.
    std::string google, yahoo, msn;
    RunQueueWorker(
        jobs->WorkerLock, jobs->PositionInfo, jobs->PositionsQueue,
        [&](const std::string& item) {
            TPositionsItem parts;
            if (SplitPositionsQueueItem(item, parts)) {
                auto record = std::make_unique<TDetailsRecord>();
                record->thread_id = token;
                record->int2 = GetGooglePosition(google, parts.url, parts.keyword);
                record->int1 = GetYahooPosition(yahoo, parts.url, parts.keyword);
                record->int3 = GetMSNPosition(msn, parts.url, parts.keyword);
                record->int5 = GetGoogleBacklinkCount(parts.url);
                record->int6 = GetYahooBacklinkCount(parts.url);
                record->int7 = GetYahooBacklinkCount(parts.url);
                record->str2 = parts.url;
                record->str3 = parts.keyword;
                record->int8 = parts.id;
                jobs->Channel->Post(wcPositionResult, std::move(record));
                WorkerPause(Random(PauseRange) + PauseBaseMs);
            }
            WorkerPause(Random(PauseRange) + PauseBaseMs);
        },
        [&] {
            google = jobs->PositionInfo.g_pos_url;
            yahoo = jobs->PositionInfo.y_pos_url;
            msn = jobs->PositionInfo.m_pos_url;
        });
}
