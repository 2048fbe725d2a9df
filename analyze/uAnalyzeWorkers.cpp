/*
 * Runs the Analyze section's network jobs on worker threads. The backlink search pages through an
 * engine's result template and posts each hit. The details workers drain BacklinksQueue, fetch
 * each page and post its link counts. Every worker copies its settings from the shared job record
 * under WorkerLock. Each one checks its stop flag between steps and posts its records through the
 * jobs' shared Channel, so the form handles them on its own thread.
 */
#include "uAnalyzeWorkers.h"

#include "FastStrings.h"
#include "uFindBacklinks.h"
#include "uFindSubmitForms.h"
#include "uHelperText.h"
#include "uHttp.h"
#include "uLinkExtract.h"
#include "uPageRank.h"
#include "uResultWorkers.h"
#include "uSearchResults.h"
#include "uStrings.h"

namespace {

constexpr int PauseBaseMs = 1500;
constexpr int PauseRange = 2500;

}  // namespace

void TAnalyzeJobs::StopAll()
{
    // The flags are set under the same lock the form uses to write the job records, so a stop and
    // a new job's settings never interleave.
    std::lock_guard<std::mutex> hold(WorkerLock);
    BacklinksSearchInfo.stop = true;
    BannedInfo.stop = true;
    ResearchInfo.stop = true;
    PositionInfo.stop = true;
}

void RunBacklinksSearch(const TAnalyzeJobsPtr& jobs, TWorkerToken token, TResultParser parser)
{
    int count;
    std::string urlTemplate, target;
    {
        // The settings are copied once under the lock, so the paging below runs without holding
        // it.
        std::lock_guard<std::mutex> hold(jobs->WorkerLock);
        count = jobs->BacklinksSearchInfo.count;
        urlTemplate = jobs->BacklinksSearchInfo.url;
        target = jobs->BacklinksSearchInfo.target;
    }
    // Every MY_URL: a template may name the site twice ("inbody:MY_URL+-site:MY_URL"),
    // and a placeholder left in would be searched for literally.
    const std::string base = ReplaceWithFlags(urlTemplate, "MY_URL", target, rfReplaceAll | rfIgnoreCase);

    // Each page's URL is built from the expanded template and the page's position. The caller's
    // parser reads the result rows, and each row is posted as wcBacklinkFound with this worker's
    // token.
    auto fetchPage = [&](const TResultPage& page) {
        return PostResultPage(*jobs->Channel, token, parser, ResultPageUrl(base, page), wcBacklinkFound, true);
    };
    // Full pages never end early here: a short page only means fewer rows.
    RunResultPaging(count, false, [&] { return jobs->BacklinksSearchInfo.stop.load(); }, fetchPage,
                    [](int, int, int) { WorkerPause(Random(PauseRange) + PauseBaseMs); });
}

void BacklinksSearchGoogleThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    RunBacklinksSearch(jobs, token, ParseResultsH3Class);
}

void BacklinksSearchYahooThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    RunBacklinksSearch(jobs, token, ParseBacklinksTdInfo);
}

void BacklinksSearchMSNThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    RunBacklinksSearch(jobs, token, ParseResultsH3Anchor15);
}

void BacklinkAnalysisThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    std::string ourUrl;
    bool getPr = false;
    // This is the copy step handed to RunQueueWorker. It fills the locals from the shared record,
    // so the per-URL body never reads the record itself.
    auto copyJob = [&] {
        ourUrl = jobs->BacklinksSearchInfo.our_url;
        getPr = jobs->BacklinksSearchInfo.get_pr;
    };
    RunQueueWorker(
        jobs->WorkerLock, jobs->BacklinksSearchInfo, jobs->BacklinksQueue,
        [&](const std::string& url) {
            auto record = std::make_unique<TDetailsRecord>();
            record->thread_id = token;
            record->str2 = url;
            const std::string page = Trim(HttpGet(url));
            // An empty or failed fetch still posts a record carrying just the URL, so every queued
            // link gets an answer.
            if (!page.empty()) {
                const std::string domain = GetDomainName(url);
                record->str3 = Trim(GetAnchorText(page, ourUrl));
                // Without get_pr no rank query is made, and the column shows "0".
                record->str1 = getPr ? GetPageRank(url) : "0";
                record->str4 = ResolveHostAddress(domain);
                record->int1 = CountExternalLinks(page, domain);
                record->int2 = CountAllLinks(page);
            }
            jobs->Channel->Post(wcBacklinkDetails, std::move(record));
            WorkerPause(Random(PauseRange) + PauseBaseMs);
        },
        copyJob);
}

std::string YahooBacklinksTarget(const std::string& target)
{
    const std::string lower = LowerCaseAscii(target);
    if (lower.compare(0, 7, "http://") == 0 || lower.compare(0, 8, "https://") == 0)
        return target;
    return "http://" + target;
}
