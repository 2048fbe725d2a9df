/*
 * Runs form workers on threads held in slots: StartWorker gives each thread a fresh token from a
 * process-wide counter, runs its body, then posts wcThreadDone through the form's shared channel.
 * The form's handler passes that token to EndWorker, which joins the thread and frees the slot.
 * Results travel the same way as owned records inside posted events; once the channel is detached,
 * posts are dropped and their records freed. Queue workers take trimmed items under the form's
 * lock until the job stops or the queue empties.
 */
#include "uThreadsHelper.h"

#include "uStrings.h"

#include <QCoreApplication>

#include <chrono>

namespace {
// Starts at 1, so no worker ever gets token 0, the token a Post without a record carries.
std::atomic<TWorkerToken> g_nextToken{1};
std::atomic<bool> g_threadStartFails{false};
}

// ---- TWorkerEvent -------------------------------------------------------

QEvent::Type TWorkerEvent::EventType()
{
    // A function-local static registers the type once, on first use, and every worker event shares
    // it.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TWorkerEvent::TWorkerEvent(int code, TWorkerToken token, std::unique_ptr<TWorkerRecord> record)
    : QEvent(EventType()), code_(code), token_(token), record_(std::move(record))
{
}

// ---- TWorkerChannel -----------------------------------------------------

void TWorkerChannel::Detach()
{
    std::lock_guard<std::mutex> hold(lock_);
    receiver_ = nullptr;
}

void TWorkerChannel::Post(int code, std::unique_ptr<TWorkerRecord> record)
{
    TWorkerToken token = record ? record->thread_id : 0;
    auto event = std::make_unique<TWorkerEvent>(code, token, std::move(record));
    // Held while posting, so a receiver being destroyed waits in Detach until
    // the event is queued; Qt then drops (and frees) it with the receiver.
    std::lock_guard<std::mutex> hold(lock_);
    // With no receiver the event's unique_ptr frees it and its record when this function returns.
    if (receiver_)
        QCoreApplication::postEvent(receiver_, event.release());
}

void TWorkerChannel::PostDone(TWorkerToken token)
{
    auto event = std::make_unique<TWorkerEvent>(wcThreadDone, token, nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    if (receiver_)
        QCoreApplication::postEvent(receiver_, event.release());
}

// ---- TWorkerSlots -------------------------------------------------------

TWorkerSlots::TWorkerSlots(int count) : slots_(static_cast<size_t>(count)) {}

TWorkerSlots::~TWorkerSlots()
{
    // A std::thread destroyed while joinable ends the program, so unfinished threads are detached;
    // each keeps the channel alive through its own shared_ptr copy.
    for (auto& slot : slots_)
        if (slot.handle.joinable())
            slot.handle.detach();
}

void TWorkerSlots::SetThreadStartFailsForTesting(bool fail)
{
    g_threadStartFails = fail;
}

int TWorkerSlots::FindWorkerSlot(TWorkerToken token) const
{
    // Only active slots match: an ended slot keeps its thread_id, and its token still gives -1.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].active && slots_[i].thread_id == token)
            return static_cast<int>(i);
    return -1;
}

bool TWorkerSlots::StartWorker(int slot, const std::shared_ptr<TWorkerChannel>& channel, TWorkerBody body)
{
    if (slot < 0 || slot >= Count())
        return false;
    TThreadInfo& info = slots_[static_cast<size_t>(slot)];
    if (info.active || g_threadStartFails)
        return false;
    // Assigning a new thread to a joinable std::thread would end the program, so any earlier
    // thread is joined first.
    if (info.handle.joinable())
        info.handle.join();  // an earlier thread of this slot, long finished
    TWorkerToken token = g_nextToken.fetch_add(1);
    try {
        // The lambda holds its own copy of the channel pointer, so the channel outlives a form
        // that has gone away.
        info.handle = std::thread([channel, token, body = std::move(body)] {
            try {
                body(token);
            } catch (...) {
                // A worker's failure must not take the program down; it ends like any other.
            }
            // Reached whether the body returned or threw, so every started worker reports its end.
            channel->PostDone(token);
        });
    } catch (const std::system_error&) {
        // std::thread throws std::system_error when no thread can be created; the slot then stays
        // inactive.
        return false;
    }
    // The done event is handled on this same main thread only after this returns, so the handler
    // always finds the slot active with its token.
    info.thread_id = token;
    info.active = true;
    return true;
}

int TWorkerSlots::StartWorkers(int first, int last, const std::shared_ptr<TWorkerChannel>& channel,
                               const TWorkerBody& body)
{
    int started = 0;
    // The range is inclusive; with slots 0..3 and slot 1 active, at most 3 start. Each StartWorker
    // gets its own copy of the body.
    for (int slot = first; slot <= last; ++slot)
        if (!slots_[static_cast<size_t>(slot)].active && StartWorker(slot, channel, body))
            ++started;
    return started;
}

int TWorkerSlots::EndWorker(TWorkerToken token)
{
    // A repeated or unknown token gives -1 and changes nothing.
    int slot = FindWorkerSlot(token);
    if (slot < 0)
        return -1;
    TThreadInfo& info = slots_[static_cast<size_t>(slot)];
    // Code 1 is the worker's last act: the thread is ending, so the join is short.
    if (info.handle.joinable())
        info.handle.join();
    info.active = false;
    return slot;
}

bool TWorkerSlots::AnyActive(int first, int last) const
{
    for (int slot = first; slot <= last; ++slot)
        if (slots_[static_cast<size_t>(slot)].active)
            return true;
    return false;
}

// ---- queue workers ------------------------------------------------------

bool TakeQueueItem(std::mutex& lock, const TSubmitInfo& job, std::deque<std::string>& queue, std::string& item,
                   const std::function<void()>& copyJob)
{
    std::lock_guard<std::mutex> hold(lock);
    // Stop is seen only between items: an item already taken runs to its end.
    if (job.stop || queue.empty())
        return false;
    // The job strings are copied under the same lock the form writes them under, so a worker never
    // sees them half changed.
    if (copyJob)
        copyJob();
    item = Trim(queue.front());
    queue.pop_front();
    return true;
}

void RunQueueWorker(std::mutex& lock, const TSubmitInfo& job, std::deque<std::string>& queue,
                    const std::function<void(const std::string& item)>& work, const std::function<void()>& copyJob)
{
    std::string item;
    // The lock is released when TakeQueueItem returns, so `work` never runs while holding it.
    while (TakeQueueItem(lock, job, queue, item, copyJob))
        work(item);
}

// ---- waiting and pausing ------------------------------------------------

void WaitForWorkers(const TWorkerSlots& workers)
{
    QCoreApplication::processEvents();
    for (int pass = 0; pass < 150; ++pass) {
        // Events are processed each pass so that wcThreadDone events reach the form's handler,
        // whose EndWorker step is what clears the active flags.
        QCoreApplication::processEvents();
        bool busy = workers.AnyActive();
        // The sleep comes before the check, so even the pass that finds no active slot waits 100
        // ms; at most about 15 seconds in all.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!busy)
            break;
    }
}
