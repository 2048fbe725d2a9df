#pragma once
// The Promote section's background jobs without any widget: the state its
// workers share with the form, the worker procedures, and the small rules the
// form applies to their results.
//
// Slots of the section: 0 the forms search, 1-4 its page details; 5 the
// backlinks search, 6-9 their page details.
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
constexpr int ResultsPerPage = 100;

// Everything the form shares with its workers. Workers hold it by shared
// pointer, so it outlives a form that goes away while they still run.
struct TPromoteJobs {
    explicit TPromoteJobs(QObject* receiver) : Channel(std::make_shared<TWorkerChannel>(receiver)) {}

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

// One result page: index of its first result and the number asked for.
struct TResultPage {
    int start = 0;
    int perPage = 0;
    bool operator==(const TResultPage&) const = default;
};

// The paging of a result search. Full pages of 100 while more than 100 are
// wanted, then one last page for the rest. `stopped` is asked before every
// page; `fetchPage` fetches and posts one page and gives the number of lines
// it brought: none ends the full pages at once (the last page still follows),
// and with `shortPageEnds` fewer than 100 ends the search after the pause.
// `afterFullPage` (the pause) runs after every full page that brought lines,
// with the results still wanted, the next start and the page's line count.
void RunResultPaging(int count, bool shortPageEnds, const std::function<bool()>& stopped,
                     const std::function<int(const TResultPage& page)>& fetchPage,
                     const std::function<void(int remaining, int nextStart, int lines)>& afterFullPage);

// A result page parser: appends lines "site --**-- url --**-- title" and
// returns how many it appended.
using TResultParser = int (*)(const std::string& url, std::vector<std::string>& list);

// The forms search of one engine: `pauseRange` is n of Random(n) + 1500;
// `logPages` writes the debug lines of the Google search.
void RunFormsSearch(const TPromoteJobsPtr& jobs, TWorkerToken token, TResultParser parser, int pauseRange,
                    bool logPages);

// The key under which URLs of rows and of details results are matched:
// ASCII letters lower-cased, then trimmed.
std::string UrlMatchKey(const std::string& url);

