/*
 * Worker procedures of the Maintain section and two plain helpers for the partner check. Each
 * worker reads shared job fields only under jobs->WorkerLock, does its HTTP fetch outside the lock
 * and posts a result record tagged with its token through jobs->Channel. The import worker fetches
 * one page and posts each external link on it; the other two take queued items until their queue
 * is empty or they are stopped.
 */
#include "uMaintainWorkers.h"

#include "FastStrings.h"
#include "uHelper.h"
#include "uHelperText.h"
#include "uHttp.h"
#include "uLinkExtract.h"
#include "uStrings.h"

#include <vector>

// Only sets the flags; a worker in the middle of a fetch finishes it before it looks at its flag
// again.
void TMaintainJobs::StopAll()
{
    std::lock_guard<std::mutex> hold(WorkerLock);
    ImportInfo.stop = true;
    CheckInfo.stop = true;
}

void ImportLinksThreadProc(const TMaintainJobsPtr& jobs, TWorkerToken token)
{
    std::string url;
    {
        std::lock_guard<std::mutex> hold(jobs->WorkerLock);
        // Copied under the lock so the fetch below runs without holding it.
        url = jobs->ImportInfo.url;
    }
    const std::string page = Trim(HttpGet(url));
    // An empty or whitespace-only response posts nothing.
    if (page.empty())
        return;
    std::vector<std::string> links;
    ExtractExternalLinks(page, url, links);
    // All at once: one search per link takes hours on a page of many links.
    const std::vector<std::string> titles = GetAnchorTexts(page, links);
    for (size_t i = 0; i < links.size(); ++i) {
        auto record = std::make_unique<TFoundRecord>();
        record->thread_id = token;
        record->url = links[i];
        // titles[i] is taken as the anchor text of links[i].
        record->title = Trim(titles[i]);
        jobs->Channel->Post(wcLinkFound, std::move(record));
    }
}

void LinkDetailsThreadProc(const TMaintainJobsPtr& jobs, TWorkerToken token)
{
    // RunQueueWorker is given the shared lock, ImportInfo and ImportQueue; each URL passed to the
    // lambda is fetched and posted as one wcLinkDetails record.
    RunQueueWorker(jobs->WorkerLock, jobs->ImportInfo, jobs->ImportQueue, [&](const std::string& url) {
        const std::string page = HttpGet(url);
        auto record = std::make_unique<TDetailsRecord>();
        record->thread_id = token;
        record->str2 = url;
        record->str3 = Trim(GetMetaDescription(page));
        jobs->Channel->Post(wcLinkDetails, std::move(record));
    });
}

void PartnerCheckThreadProc(const TMaintainJobsPtr& jobs, TWorkerToken token)
{
    DebugLog(Format("Thread started: 0x%llx", static_cast<unsigned long long>(token)));
    for (;;) {
        TPartnerCheckItem item;
        std::string ourUrl;
        {
            std::lock_guard<std::mutex> hold(jobs->WorkerLock);
            // A stop flag or an empty queue ends the worker; slots 5-7 take items from the same
            // queue one at a time.
            if (jobs->CheckInfo.stop || jobs->CheckQueue.empty())
                return;
            ourUrl = jobs->CheckInfo.our_url;
            item = std::move(jobs->CheckQueue.front());
            jobs->CheckQueue.pop_front();
        }
        const std::string url = Trim(item.url);
        // found is 1 when the fetched page contains ourUrl, ignoring ASCII case, else 0.
        const int found = PartnerPageMentions(HttpGet(url), ourUrl);
        DebugLog(Format("Thread ID = 0x%llx | found = %d | url = %s | our_url = %s",
                        static_cast<unsigned long long>(token), found, url.c_str(), ourUrl.c_str()));
        auto record = std::make_unique<TLinkPartnerRecord>();
        record->thread_id = token;
        record->found = found;
        record->url = url;
        record->link_id = item.link_id;
        jobs->Channel->Post(wcPartnerResult, std::move(record));
    }
}

int PartnerPageMentions(const std::string& page, const std::string& ourUrl)
{
    // An empty ourUrl, or a page shorter than it, cannot match, which also keeps the lengths
    // passed to the search valid.
    if (ourUrl.empty() || page.size() < ourUrl.size())
        return 0;
    const auto at = PosNoCaseFrom(page, ourUrl, static_cast<std::ptrdiff_t>(page.size()),
                                  static_cast<std::ptrdiff_t>(ourUrl.size()), 1);
    // The code takes a positive position as a hit and anything else as a miss.
    return at > 0 ? 1 : 0;
}

std::string PartnerCheckUrl(const std::string& profileUrl)
{
    std::string url = Trim(profileUrl);
    // Only one trailing "/" is removed: " site /" trims to "site /", drops the slash, and the
    // second Trim gives "site"; "site//" becomes "site/".
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    return Trim(url);
}

