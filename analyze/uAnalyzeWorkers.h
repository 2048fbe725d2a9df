#pragma once
// The Analyze section's background jobs without any widget: the state its
// workers share with the form and the worker procedures.
//
// Slots of the section: 0 the backlink search, 1-4 the backlinks' details,
// 5 the banned-site check, 11-12 the competing-sites counts, 13-15 the
// position checks; 6-10 stay unused.
#include "uResultPaging.h"
#include "uThreadsHelper.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QObject;

constexpr int AnaSlotCount = 16;
constexpr int AnaBacklinksSearchSlot = 0;
constexpr int AnaBacklinksDetailsFirst = 1, AnaBacklinksDetailsLast = 4;
constexpr int AnaBannedSlot = 5;
constexpr int AnaCompetitionFirst = 11, AnaCompetitionLast = 12;
constexpr int AnaPositionsFirst = 13, AnaPositionsLast = 15;

// The banned-site check walks BannedList by index instead of emptying it.
struct TBannedInfo {
    std::atomic<bool> stop{false};  // also set by the worker when the list is exhausted
    int index = -1;                 // the link the worker took last; -1 before the first
};

// Everything the form shares with its workers. Workers hold it by shared
// pointer, so it outlives a form that goes away while they still run.
struct TAnalyzeJobs {
    explicit TAnalyzeJobs(QObject* receiver) : Channel(std::make_shared<TWorkerChannel>(receiver)) {}

    // Cancels every job: the workers end at their next look at their flag.
    void StopAll();

    std::mutex WorkerLock;  // guards every record and list below
    TSubmitInfo BacklinksSearchInfo;
    std::deque<std::string> BacklinksQueue;  // found backlinks waiting for their details
    TBannedInfo BannedInfo;
    std::vector<std::string> BannedList;      // outgoing links of the page under test
    TSubmitInfo ResearchInfo;                 // stop only
    std::deque<std::string> KeywordQueue;     // keywords waiting for their competing-sites count
    TSubmitInfo PositionInfo;                 // stop and the three position URL templates
    std::deque<std::string> PositionsQueue;   // "ID--##--keyword--##--url" per keyword to check
    std::shared_ptr<TWorkerChannel> Channel;
};

using TAnalyzeJobsPtr = std::shared_ptr<TAnalyzeJobs>;

// Worker procedures; each runs in the slot it was started in and posts its
// results with `token`. The slot machinery posts wcThreadDone after them.
using TAnalyzeWorkerProc = void (*)(const TAnalyzeJobsPtr& jobs, TWorkerToken token);

// The backlink search (slot 0): pages of the engine's "backlinks_url"
// template, one wcBacklinkFound per result.
void BacklinksSearchGoogleThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);
void BacklinksSearchYahooThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);
void BacklinksSearchMSNThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);
// The details of found backlinks (slots 1-4): wcBacklinkDetails per URL with
// int1 outbound links, int2 all links, str1 page rank, str2 URL, str3 anchor
// text, str4 IP address.
void BacklinkAnalysisThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);

void RunBacklinksSearch(const TAnalyzeJobsPtr& jobs, TWorkerToken token, TResultParser parser);

// The target of a Yahoo backlink search: "http://" put in front unless it
// starts with "http://" or "https://" (any case).
std::string YahooBacklinksTarget(const std::string& target);
