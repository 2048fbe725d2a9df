#pragma once
// The Promote section's background jobs without any widget: the state its
// workers share with the form, the worker procedures, and the small rules the
// form applies to their results.
//
// Slots of the section: 0 the forms search, 1-4 its page details; 5 the
// backlinks search, 6-9 their page details.
#include "uResultPaging.h"  // RunResultPaging
#include "uThreadsHelper.h"
#include "uStrings.h"  // StrToInt, EConvertError

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class QObject;

constexpr int PromoteSlotCount = 10;
constexpr int FormsSearchSlot = 0;
constexpr int FormsDetailsFirst = 1, FormsDetailsLast = 4;
constexpr int BacklinksSearchSlot = 5;
constexpr int BacklinksDetailsFirst = 6, BacklinksDetailsLast = 9;

// Results wanted when "Get All Results" is ticked.
constexpr int AllResultsCount = 65000;

// Everything the form shares with its workers. Workers hold it by shared
// pointer, so it outlives a form that goes away while they still run.
struct TPromoteJobs {
    explicit TPromoteJobs(QObject* receiver) : Channel(std::make_shared<TWorkerChannel>(receiver)) {}

    // Cancels both jobs: the workers end at their next look at their flag.
    void StopAll();

    std::mutex WorkerLock;  // guards both job records' fields and both queues
    TSubmitInfo FormsSearchInfo;
    TSubmitInfo BacklinksSearchInfo;
    std::deque<std::string> FormsQueue;
    std::deque<std::string> BacklinksQueue;
    std::shared_ptr<TWorkerChannel> Channel;
};

using TPromoteJobsPtr = std::shared_ptr<TPromoteJobs>;

// Worker procedures; each runs in the slot it was started in and posts its
// results with `token`. The slot machinery posts wcThreadDone after them.
using TPromoteWorkerProc = void (*)(const TPromoteJobsPtr& jobs, TWorkerToken token);
void FormsDetailsThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void BacklinksDetailsThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void FormsSearchGoogleThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void FormsSearchYahooThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void FormsSearchMSNThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void BacklinksSearchGoogleThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void BacklinksSearchYahooThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);
void BacklinksSearchMSNThreadProc(const TPromoteJobsPtr& jobs, TWorkerToken token);

// The forms search of one engine: `pauseRange` is n of Random(n) + 1500;
// `logPages` writes the debug lines of the Google search.
void RunFormsSearch(const TPromoteJobsPtr& jobs, TWorkerToken token, TResultParser parser, int pauseRange,
                    bool logPages);

// The backlinks search of one engine: pages of the competitor's backlink
// query; a short page does not end it. `logUrl` writes the filled template
// once (the Google search).
void RunBacklinksSearch(const TPromoteJobsPtr& jobs, TWorkerToken token, TResultParser parser, bool logUrl);
