/*
 * Checks outgoing links for signs of a ban. The worker advances BannedInfo.index under WorkerLock
 * to take one link at a time. It queries each link's page rank and indexed page count and posts
 * both with flags saying whether each query was answered. BannedRating turns such a record into a
 * rating.
 */
#include "uBannedCheckWorker.h"

#include "uPageRank.h"
#include "uStrings.h"

namespace {

constexpr int PauseBaseMs = 1500;
constexpr int PauseRange = 2500;

// The next link under the lock; False when the check ends (cancelled, or no
// link left, which stops it too). The list itself stays as it is.
bool TakeNextLink(TAnalyzeJobs& jobs, std::string& link)
{
    std::lock_guard<std::mutex> hold(jobs.WorkerLock);
    TBannedInfo& info = jobs.BannedInfo;
    // The index starts at -1, so the first call reads element 0. Once the index passes the end,
    // stop is set, and every later call also returns false.
    ++info.index;
    if (info.index >= 0 && static_cast<size_t>(info.index) < jobs.BannedList.size())
        link = Trim(jobs.BannedList[static_cast<size_t>(info.index)]);
    else
        info.stop = true;
    return !info.stop;
}

}  // namespace

std::string BannedRating(const std::string& rank, bool rankAnswered, int indexedPages, bool countAnswered)
{
    if (!rankAnswered || !countAnswered)
        return "Unknown";
    // Only an answered rank of exactly "0" counts as no rank. For example, rank "0" with 12
    // indexed pages gives "Medium".
    const bool noRank = rank == "0";
    const bool notIndexed = indexedPages == 0;
    if (noRank && notIndexed)
        return "High";
    if (noRank || notIndexed)
        return "Medium";
    return "Low";
}

std::string BannedRating(const TDetailsRecord& details)
{
    return BannedRating(details.str1, BannedRankAnswered(details), details.int4, BannedCountAnswered(details));
}

void BannedCheckThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    std::string link;
    while (TakeNextLink(*jobs, link)) {
        auto record = std::make_unique<TDetailsRecord>();
        record->thread_id = token;
        record->str2 = link;
        record->int1 = QueryPageRank(link, record->str1) ? BannedAnswered : 0;
        record->int2 = QueryIndexedPageCount(link, record->int4) ? BannedAnswered : 0;
        jobs->Channel->Post(wcBannedResult, std::move(record));
        WorkerPause(Random(PauseRange) + PauseBaseMs);
    }
}
