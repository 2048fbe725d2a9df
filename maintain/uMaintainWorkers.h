#pragma once
// The Maintain section's background jobs without any widget: the state its
// workers share with the form, the worker procedures and the rules the form
// applies to their results.
//
// Slots of the section: 0 the link import, 1-4 the page details of imported
// links, 5-7 the link-partner check; 8-9 stay unused.
#include "uThreadsHelper.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

class QObject;

constexpr int MaintainSlotCount = 10;
constexpr int ImportSlot = 0;
constexpr int DetailsFirst = 1, DetailsLast = 4;
constexpr int CheckFirst = 5, CheckLast = 7;
// The slots whose workers keep the section busy.
constexpr int MaintainJobsFirst = ImportSlot, MaintainJobsLast = CheckLast;

// A reciprocal page waiting for the check, with the link it belongs to.
struct TPartnerCheckItem {
    int link_id = 0;
    std::string url;
};

// The check's result record; it also names the link the page was queued for,
// so the result lands on that link whatever order the list shows.
struct TLinkPartnerRecord : TPartnerRecord {
    int link_id = 0;
};

// Everything the form shares with its workers. Workers hold it by shared
// pointer, so it outlives a form that closes or goes away while they run.
struct TMaintainJobs {
    explicit TMaintainJobs(QObject* receiver) : Channel(std::make_shared<TWorkerChannel>(receiver)) {}

    // Cancels both jobs: the workers end at their next look at their flag.
    void StopAll();

    std::mutex WorkerLock;  // guards both job records' fields and both queues
    TSubmitInfo ImportInfo; // stop; url: the page whose links are imported
    TSubmitInfo CheckInfo;  // stop; our_url: the site partner pages must mention
    std::deque<std::string> ImportQueue;
    std::deque<TPartnerCheckItem> CheckQueue;
    std::shared_ptr<TWorkerChannel> Channel;
};

using TMaintainJobsPtr = std::shared_ptr<TMaintainJobs>;

// Worker procedures; each posts its results with `token`, and the slot
// machinery posts wcThreadDone after it.
using TMaintainWorkerProc = void (*)(const TMaintainJobsPtr& jobs, TWorkerToken token);
// Slot 0: every outside link of the page, as wcLinkFound (url, title = anchor text).
void ImportLinksThreadProc(const TMaintainJobsPtr& jobs, TWorkerToken token);
// Slots 1-4: the description of each queued URL, as wcLinkDetails (str2 url, str3 description).
void LinkDetailsThreadProc(const TMaintainJobsPtr& jobs, TWorkerToken token);
// Slots 5-7: whether each queued page mentions our_url, as wcPartnerResult.
void PartnerCheckThreadProc(const TMaintainJobsPtr& jobs, TWorkerToken token);

// 1 when `page` holds `ourUrl` (ASCII case ignored), else 0; an empty
// `ourUrl` is never found.
int PartnerPageMentions(const std::string& page, const std::string& ourUrl);
// The site a partner page must mention: the project's URL trimmed, without
// one trailing "/".
std::string PartnerCheckUrl(const std::string& profileUrl);
