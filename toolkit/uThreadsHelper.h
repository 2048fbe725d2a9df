#pragma once
// Background workers of the section forms: the records they share with their
// form, the result codes, the table of worker slots, and the channel through
// which a worker reports to its form as a posted event.
//
// Ownership, so that nothing a worker touches is freed under it: a form keeps
// its lock, job records and queues in one object held by shared pointer, and
// every worker holds that pointer too. When the form goes away it detaches the
// channel (later posts are dropped and their records freed) and lets running
// workers finish on their own.
#include "uPause.h"  // Random, WorkerPause, SetPauseHandler

#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Identifies one worker for the life of the process: given by the starter,
// never reused (unlike operating-system thread IDs).
using TWorkerToken = std::uint64_t;

enum TWorkerCode : int {
    wcThreadDone = 1,
    wcLinkFound = 2,
    wcLinkDetails = 3,
    wcBacklinkFound = 4,
    wcBacklinkDetails = 5,
    wcBannedResult = 6,
    wcPartnerResult = 7,
    wcCompetitionResult = 11,
    wcPositionResult = 12,
};

// One worker slot.
struct TThreadInfo {
    bool active = false;
    std::thread handle;        // the slot's last thread, joined when it ends
    TWorkerToken thread_id = 0; // kept after the thread has ended
    std::string info;           // always empty
};

// A job record shared by a form and the workers of one job; guarded by the
// form's WorkerLock except `stop`, which may be read and written at any time.
struct TSubmitInfo {
    std::atomic<bool> stop{false};
    int count = 0;
    bool unique = false;
    bool get_pr = false;
    std::string skip;
    std::string url;
    std::string target;
    std::string search_type;
    std::string our_url;
    std::string g_pos_url;
    std::string y_pos_url;
    std::string m_pos_url;
};

// Result records: complete before posting, owned by the form's handler after.
struct TWorkerRecord {
    virtual ~TWorkerRecord() = default;
    TWorkerToken thread_id = 0;
};

struct TFoundRecord : TWorkerRecord {
    std::string site, url, title, extra;
};

struct TPartnerRecord : TWorkerRecord {
    int found = 0;
    std::string url;
};

struct TDetailsRecord : TWorkerRecord {
    int int1 = 0, int2 = 0, int3 = 0, int4 = 0, int5 = 0, int6 = 0, int7 = 0, int8 = 0;
    std::string str1, str2, str3, str4;
};

// The worker message: a result code and the record (or, for wcThreadDone,
// only the ending worker's token). The event owns the record, so it is freed
// whether the form handles it, ignores it or is gone.
class TWorkerEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TWorkerEvent(int code, TWorkerToken token, std::unique_ptr<TWorkerRecord> record);

    int Code() const { return code_; }
    // The posting worker's token: the record's thread_id, or the token of code 1.
    TWorkerToken Token() const { return token_; }
    TWorkerRecord* Record() const { return record_.get(); }
    template <class T>
    T* As() const { return dynamic_cast<T*>(record_.get()); }

private:
    int code_;
    TWorkerToken token_;
    std::unique_ptr<TWorkerRecord> record_;
};

// Where a form's workers post their results. Thread-safe.
class TWorkerChannel {
public:
    explicit TWorkerChannel(QObject* receiver) : receiver_(receiver) {}
    // The receiver is going away: from now on posts are dropped.
    void Detach();
    // Posts a result; the record's thread_id must be the worker's token.
    void Post(int code, std::unique_ptr<TWorkerRecord> record);
    void PostDone(TWorkerToken token);

private:
    std::mutex lock_;
    QObject* receiver_;
};

// The slot table of one form; used on the main thread only.
class TWorkerSlots {
public:
    using TWorkerBody = std::function<void(TWorkerToken token)>;

    explicit TWorkerSlots(int count);
    // Running workers are left to finish on their own (see the header note).
    ~TWorkerSlots();
    TWorkerSlots(const TWorkerSlots&) = delete;
    TWorkerSlots& operator=(const TWorkerSlots&) = delete;

    int Count() const { return static_cast<int>(slots_.size()); }
    const TThreadInfo& operator[](int index) const { return slots_[static_cast<size_t>(index)]; }

    // Index of the active slot holding the token, from 0 upwards; -1 when none.
    int FindWorkerSlot(TWorkerToken token) const;
    // Starts `body` in the slot when it is inactive; after the body, however it
    // ends, the worker posts wcThreadDone on `channel`. False when the slot is
    // busy or the thread could not be created.
    bool StartWorker(int slot, const std::shared_ptr<TWorkerChannel>& channel, TWorkerBody body);
    // StartWorker in every inactive slot of first..last; the number started.
    int StartWorkers(int first, int last, const std::shared_ptr<TWorkerChannel>& channel, const TWorkerBody& body);
    // The handler's step for wcThreadDone: the slot it ended, or -1.
    int EndWorker(TWorkerToken token);
    bool AnyActive(int first, int last) const;
    bool AnyActive() const { return AnyActive(0, Count() - 1); }

    // Starting a thread can be made to fail, to test what a form does then.
    static void SetThreadStartFailsForTesting(bool fail);

private:
    std::vector<TThreadInfo> slots_;
};

// One turn of a queue-driven worker: under `lock`, unless the job is stopped
// or the queue is empty, runs `copyJob` (to copy the job strings the worker
// needs) and takes the first item, trimmed. False when the worker should end.
bool TakeQueueItem(std::mutex& lock, const TSubmitInfo& job, std::deque<std::string>& queue, std::string& item,
                   const std::function<void()>& copyJob = {});
// The whole queue-driven worker: takes items until TakeQueueItem says end and
// does `work` for each outside the lock (the work posts and pauses itself).
void RunQueueWorker(std::mutex& lock, const TSubmitInfo& job, std::deque<std::string>& queue,
                    const std::function<void(const std::string& item)>& work,
                    const std::function<void()>& copyJob = {});

// The close wait: process pending events, then up to 150 passes of "process
// events, stop when no slot is active, sleep 100 ms".
void WaitForWorkers(const TWorkerSlots& workers);
