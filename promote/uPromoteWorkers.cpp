/*
 * Runs the Promote section's background jobs. The forms search and the backlinks search step
 * through one engine's result pages with RunResultPaging and post each link they find through the
 * shared channel. Detail workers take URLs from a queue and post each page's rank and meta
 * description. Each search copies its settings from the job record under WorkerLock once, at the
 * start. After that, only the stop flag is read live: the paging loop polls it, and StopAll or the
 * form sets it.
 */
#include "uPromoteWorkers.h"

#include "FastStrings.h"
#include "uFindBacklinks.h"
#include "uFindSubmitForms.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uPageRank.h"
#include "uPromoteText.h"
#include "uResultWorkers.h"
#include "uSearchResults.h"
#include "uStrings.h"

#include <cctype>
#include <climits>

namespace {

// Every wait is this base plus Random of a range. For example, the Google forms search waits 1500
// + Random(2500) ms after each full page.
constexpr int PauseBaseMs = 1500;
constexpr int DetailsPauseRange = 2500;
constexpr int BacklinksPauseRange = 2500;

// The page details of one queue until the job stops or the queue runs dry.
void RunDetailsWorker(const TPromoteJobsPtr& jobs, TWorkerToken token, TSubmitInfo& job,
                      std::deque<std::string>& queue, int code)
{
    // For each queued URL the worker makes one GET and one page rank lookup. The posted record
    // carries the rank in str1, the URL in str2 and the trimmed meta description in str3. It is
    // tagged with this worker's token so the form can tell which slot sent it.
    RunQueueWorker(jobs->WorkerLock, job, queue, [&](const std::string& url) {
        const std::string page = HttpGet(url);
        auto record = std::make_unique<TDetailsRecord>();
        record->thread_id = token;
        record->str2 = url;
        record->str3 = Trim(GetMetaDescription(page));
        record->str1 = GetPageRank(url);
        jobs->Channel->Post(code, std::move(record));
        // The pause comes after the post, so the form gets each result before the worker waits.
        WorkerPause(Random(DetailsPauseRange) + PauseBaseMs);
    });
}

}  // namespace

void TPromoteJobs::StopAll()
{
    // StartBacklinksSearch resets stop under this same lock, so a cancel and a new start cannot
    // overlap.
    std::lock_guard<std::mutex> hold(WorkerLock);
    FormsSearchInfo.stop = true;
    BacklinksSearchInfo.stop = true;
}

void FormsDetailsThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunDetailsWorker(jobs, token, jobs->FormsSearchInfo, jobs->FormsQueue, wcLinkDetails);
}

void BacklinksDetailsThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunDetailsWorker(jobs, token, jobs->BacklinksSearchInfo, jobs->BacklinksQueue, wcBacklinkDetails);
}

void RunFormsSearch(const TPromoteJobsPtr& jobs, TWorkerToken token, TResultParser parser, int pauseRange,
                    bool logPages)
{
    TSubmitInfo& job = jobs->FormsSearchInfo;
    int count;
    std::string urlTemplate, term, searchType;
    {
        // Only these copies are used for the rest of the run. The stop flag is the one field that
        // is still read from the shared record.
        std::lock_guard<std::mutex> hold(jobs->WorkerLock);
        count = job.count;
        urlTemplate = job.url;
        term = job.target;
        searchType = job.search_type;
    }
    // Filled in as typed: the download encodes what the wire cannot carry.
    std::string base = ReplaceWithFlags(urlTemplate, "MY_SEARCH_TYPE", searchType, rfIgnoreCase);
    // The search type is filled in before the term, so a term that itself contains
    // "MY_SEARCH_TYPE" is left as typed.
    base = ReplaceWithFlags(base, "MY_SEARCH_TERM", term, rfIgnoreCase);
    if (logPages)
        DebugLog(base);

    auto fetchPage = [&](const TResultPage& page) {
        // ResultPageUrl puts the page's numbers into the filled base. Each link the parser finds
        // is posted as wcLinkFound.
        return PostResultPage(*jobs->Channel, token, parser, ResultPageUrl(base, page), wcLinkFound, false);
    };
    auto afterFullPage = [&](int remaining, int nextStart, int pageLines) {
        if (logPages)
            DebugLog(Format("Google: max = %d | start = %d | sl.Count = %d", remaining, nextStart, pageLines));
        WorkerPause(Random(pauseRange) + PauseBaseMs);
    };
    // The backlinks search passes false here, and a short page does not end that search.
    RunResultPaging(count, true, [&] { return job.stop.load(); }, fetchPage, afterFullPage);
}

void FormsSearchGoogleThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    // Google waits 1500 + Random(2500) ms and logs each page. Yahoo (below) waits 1500 +
    // Random(1500) ms and logs nothing.
    RunFormsSearch(jobs, token, ParseResultsH3Class, 2500, true);
}

void FormsSearchYahooThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunFormsSearch(jobs, token, ParseResultsDivH3, 1500, false);
}

void FormsSearchMSNThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunFormsSearch(jobs, token, ParseResultsH3Anchor15, 2500, false);
}

void RunBacklinksSearch(const TPromoteJobsPtr& jobs, TWorkerToken token, TResultParser parser, bool logUrl)
{
    TSubmitInfo& job = jobs->BacklinksSearchInfo;
    int count;
    std::string urlTemplate, competitor;
    {
        std::lock_guard<std::mutex> hold(jobs->WorkerLock);
        count = job.count;
        urlTemplate = job.url;
        competitor = job.target;
    }
    // The logged URL has the competitor filled in but no page numbers yet.
    if (logUrl)
        DebugLog(FillBacklinksTemplate(urlTemplate, competitor));

    auto fetchPage = [&](const TResultPage& page) {
        // The page's numbers go in first: the competitor's URL is taken as typed,
        // whatever placeholder names it happens to hold.
        return PostResultPage(*jobs->Channel, token, parser,
                              FillBacklinksTemplate(ResultPageUrl(urlTemplate, page), competitor), wcBacklinkFound, true);
    };
    // The page counts are ignored here; only the pause is kept.
    auto afterFullPage = [&](int, int, int) { WorkerPause(Random(BacklinksPauseRange) + PauseBaseMs); };
    RunResultPaging(count, false, [&] { return job.stop.load(); }, fetchPage, afterFullPage);
}

void BacklinksSearchGoogleThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunBacklinksSearch(jobs, token, ParseResultsH3Class, true);
}

void BacklinksSearchYahooThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunBacklinksSearch(jobs, token, ParseBacklinksTdInfo, false);
}

void BacklinksSearchMSNThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token)
{
    RunBacklinksSearch(jobs, token, ParseResultsH3Anchor10, false);
}
