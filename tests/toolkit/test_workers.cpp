/*
 * Exercises the worker-thread toolkit. TWorkerSlots starts threads in numbered slots, and each
 * thread posts records through a shared TWorkerChannel to a QObject receiver as TWorkerEvent,
 * ending with a thread-done event that carries the slot's token. The fixture owns the slots, the
 * receiver, the channel and a TLatch that blocked workers wait on. TearDown opens the latch, waits
 * for every slot to go idle, drains the Qt event queue and checks that every counted record was
 * freed. Further tests cover queue workers that share a mutex-guarded deque and a stop flag, the
 * close wait, simulated thread-start failure and the random pause helper.
 */
#include "Latch.h"
#include "ScriptedDialogs.h"
#include "uThreadsHelper.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {
// Live count of TCountedRecord objects. It is atomic because worker threads create records while
// the test thread reads the count.
std::atomic<int> g_liveRecords{0};

// A result record that counts itself, to show every record is freed.
struct TCountedRecord : TDetailsRecord {
    TCountedRecord() { ++g_liveRecords; }
    ~TCountedRecord() override { --g_liveRecords; }
};

// Stands in for a section form: collects what arrives and ends workers on code 1.
class TReceiver : public QObject {
public:
    // When null, thread-done events are only recorded and no slot is ended by the receiver.
    TWorkerSlots* workers = nullptr;
    // False makes event() swallow worker events without recording them, to show that an ignored
    // record is still freed.
    bool handle = true;
    std::vector<std::pair<int, TWorkerToken>> seen;  // code, token
    std::vector<std::string> texts;
    bool event(QEvent* e) override
    {
        // Other events go to the QObject default, so Qt's own handling still works.
        if (e->type() != TWorkerEvent::EventType())
            return QObject::event(e);
        auto* w = static_cast<TWorkerEvent*>(e);
        if (!handle)
            return true;
        seen.emplace_back(w->Code(), w->Token());
        // Text is collected only when the event's record is a TDetailsRecord.
        if (auto* d = w->As<TDetailsRecord>())
            texts.push_back(d->str1);
        if (w->Code() == wcThreadDone && workers)
            workers->EndWorker(w->Token());
        return true;
    }
    int Count(int code) const
    {
        int n = 0;
        for (auto& [c, t] : seen)
            n += c == code;
        return n;
    }
};


// Builds a counted details record tagged with the posting thread's token, returned as the base
// record type that Post accepts.
std::unique_ptr<TWorkerRecord> Details(TWorkerToken token, const std::string& text)
{
    auto r = std::make_unique<TCountedRecord>();
    r->thread_id = token;
    r->str1 = text;
    return r;
}

class WorkersTest : public ::testing::Test {
protected:
    void SetUp() override { receiver.workers = &workers; }
    // Opening the latch first releases any worker still blocked, so the wait for idle slots cannot
    // hang. Processing events afterwards delivers or drops whatever is still queued before the
    // leak check.
    void TearDown() override
    {
        latch.Open();
        WaitUntil([&] { return !workers.AnyActive(); });
        QCoreApplication::processEvents();
        EXPECT_EQ(g_liveRecords.load(), 0);
    }

    // Ten slots, numbered 0 to 9 as the tests address them.
    TWorkerSlots workers{10};
    TReceiver receiver;
    // Held by shared_ptr so that worker lambdas can keep the channel alive after the receiver
    // stops using it.
    std::shared_ptr<TWorkerChannel> channel = std::make_shared<TWorkerChannel>(&receiver);
    TLatch latch;
};
}

TEST_F(WorkersTest, ARangeStartsOnlyInIdleSlotsWithTokensNeverReused)
{
    auto blocked = [this](TWorkerToken) { latch.Wait(); };
    ASSERT_TRUE(workers.StartWorker(2, channel, blocked));
    // Slot 2 is already busy, so the range 1..4 starts threads only in slots 1, 3 and 4, which
    // gives 3.
    EXPECT_EQ(workers.StartWorkers(1, 4, channel, blocked), 3);
    EXPECT_EQ(workers.StartWorkers(1, 4, channel, blocked), 0);  // a range never holds two threads in one slot
    std::set<TWorkerToken> tokens;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(workers[i].active);
        EXPECT_EQ(workers.FindWorkerSlot(workers[i].thread_id), i);
        tokens.insert(workers[i].thread_id);
    }
    EXPECT_EQ(tokens.size(), 4u);
    EXPECT_FALSE(workers.AnyActive(5, 9));

    TWorkerToken old = workers[2].thread_id;
    latch.Open();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(wcThreadDone) == 4; }));
    EXPECT_FALSE(workers.AnyActive());
    // The slot keeps the token of its last thread, but an inactive slot never matches.
    EXPECT_EQ(workers[2].thread_id, old);
    EXPECT_EQ(workers.FindWorkerSlot(old), -1);
    EXPECT_EQ(workers.EndWorker(old), -1);

    ASSERT_TRUE(workers.StartWorker(2, channel, [](TWorkerToken) {}));
    // A new start in the same slot gets a token that none of the earlier four threads had.
    EXPECT_EQ(tokens.count(workers[2].thread_id), 0u);
}

TEST_F(WorkersTest, ResultsArriveInOrderAndThreadDoneComesLastEvenAfterAThrow)
{
    ASSERT_TRUE(workers.StartWorker(0, channel, [this](TWorkerToken token) {
        for (const char* text : {"one", "two", "three"})
            channel->Post(wcLinkDetails, Details(token, text));
        // The throw comes after three posts; the done event must still follow them.
        throw std::runtime_error("worker failed");
    }));
    TWorkerToken token = workers[0].thread_id;
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(wcThreadDone) == 1; }));
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"one", "two", "three"}));
    // Three details events plus the done event make 4.
    ASSERT_EQ(receiver.seen.size(), 4u);
    EXPECT_EQ(receiver.seen.back(), (std::pair<int, TWorkerToken>{wcThreadDone, token}));
    EXPECT_FALSE(workers[0].active);
}

TEST_F(WorkersTest, RecordsAreFreedOnEveryPath)
{
    // Ignored by the receiver.
    receiver.handle = false;
    // processEvents delivers this event, the receiver drops it because handle is false, and the
    // count must still return to zero.
    channel->Post(wcLinkDetails, Details(1, "ignored"));
    QCoreApplication::processEvents();
    EXPECT_EQ(g_liveRecords.load(), 0);
    receiver.handle = true;

    // Posted after the receiver detached.
    channel->Detach();
    // After Detach, Post has no receiver, so the record must be gone at once, with no event
    // processing.
    channel->Post(wcLinkDetails, Details(1, "too late"));
    EXPECT_EQ(g_liveRecords.load(), 0);

    // Pending when the receiver is destroyed.
    {
        TReceiver doomed;
        auto ch = std::make_shared<TWorkerChannel>(&doomed);
        ch->Post(wcLinkDetails, Details(1, "pending"));
        // One record stays alive while its event waits in the queue for doomed.
        EXPECT_EQ(g_liveRecords.load(), 1);
        ch->Detach();
    }
    // Leaving the scope destroys doomed with the event still pending, and the count must fall to
    // zero then.
    EXPECT_EQ(g_liveRecords.load(), 0);
}

TEST_F(WorkersTest, AFormGoneWhileItsWorkersRunLosesNothingAndCrashesNothing)
{
    auto shared = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    {
        TReceiver form;
        TWorkerSlots formWorkers(4);
        auto formChannel = std::make_shared<TWorkerChannel>(&form);
        // Each of the four threads holds copies of formChannel and shared, so the channel outlives
        // the form it points to.
        formWorkers.StartWorkers(0, 3, formChannel, [this, formChannel, shared](TWorkerToken token) {
            latch.Wait();
            // The shared state is still there; the post is dropped.
            formChannel->Post(wcLinkDetails, Details(token, shared->front()));
        });
        formChannel->Detach();  // what the form's destructor does first
    }
    latch.Open();
    // When use_count is back to 1, every worker lambda has been destroyed, so all four threads
    // have ended.
    ASSERT_TRUE(WaitUntil([&] { return shared.use_count() == 1; }));
    QCoreApplication::processEvents();
}

TEST_F(WorkersTest, QueueWorkersTakeTrimmedItemsUntilStoppedOrEmpty)
{
    std::mutex lock;
    TSubmitInfo job;
    // The first item carries spaces that RunQueueWorker trims before the handler sees it.
    std::deque<std::string> queue{"  http://a.example/  ", "http://b.example/", "http://c.example/"};
    std::string copied;
    job.url = "template";
    std::vector<std::string> done;
    RunQueueWorker(
        lock, job, queue,
        [&](const std::string& item) {
            done.push_back(item);
            if (done.size() == 2)
                job.stop = true;  // noticed before the next item, not during this one
        },
        [&] { copied = job.url; });
    EXPECT_EQ(done, (std::vector<std::string>{"http://a.example/", "http://b.example/"}));
    // Two items were taken; the third stays because stop was seen before it.
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(copied, "template");

    job.stop = false;
    std::string item;
    EXPECT_TRUE(TakeQueueItem(lock, job, queue, item));
    // The first call takes the last item; the second finds the queue empty and returns false.
    EXPECT_FALSE(TakeQueueItem(lock, job, queue, item));  // empty: the worker ends
}

TEST_F(WorkersTest, CancelWhileAWorkerIsBusyLetsItFinishItsItemThenEnd)
{
    std::mutex lock;
    TSubmitInfo job;
    std::deque<std::string> queue{"first", "second", "third"};
    std::atomic<bool> inItem{false};
    ASSERT_TRUE(workers.StartWorker(1, channel, [&](TWorkerToken token) {
        RunQueueWorker(lock, job, queue, [&](const std::string& url) {
            inItem = true;
            latch.Wait();
            channel->Post(wcLinkDetails, Details(token, url));
        });
    }));
    // Waiting until the worker is inside its first item makes the stop arrive mid-item.
    ASSERT_TRUE(WaitUntil([&] { return inItem.load(); }));
    job.stop = true;  // the Cancel button
    latch.Open();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(wcThreadDone) == 1; }));
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"first"}));
    // The lock is held while the queue is read, because the worker thread shares the queue.
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(queue.size(), 2u);
}

TEST_F(WorkersTest, TheCloseWaitReturnsOnceEveryWorkerHasEnded)
{
    // Nothing running: one pass.
    WaitForWorkers(workers);

    TSubmitInfo job;
    workers.StartWorkers(0, 3, channel, [&job](TWorkerToken) {
        while (!job.stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    job.stop = true;  // the close request sets stop first
    WaitForWorkers(workers);
    EXPECT_FALSE(workers.AnyActive());
    // Four threads in slots 0..3, each ending with one done event.
    EXPECT_EQ(receiver.Count(wcThreadDone), 4);
}

TEST_F(WorkersTest, ASlotWhoseThreadCannotStartStaysIdle)
{
    // While this is set, every thread start fails, so no slot may be marked active.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    EXPECT_FALSE(workers.StartWorker(0, channel, [](TWorkerToken) {}));
    // None of slots 1..4 starts, hence 0.
    EXPECT_EQ(workers.StartWorkers(1, 4, channel, [](TWorkerToken) {}), 0);
    TWorkerSlots::SetThreadStartFailsForTesting(false);
    EXPECT_FALSE(workers.AnyActive());
}

TEST(WorkerPauses, RandomStaysInItsRangeAndPausesGoThroughTheHandler)
{
    int low = 1 << 30, high = -1;
    for (int i = 0; i < 20000; ++i) {
        // Over 20000 draws the test expects both 0 and 2499, showing that results span 0..n-1.
        int r = Random(2500);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2499);
    // A zero range gives 0.
    EXPECT_EQ(Random(0), 0);

    std::vector<int> asked;
    SetPauseHandler([&](int ms) { asked.push_back(ms); });
    // Random(2500)+1500 lies in 1500..3999, and the handler receives that value in place of a real
    // pause.
    WorkerPause(Random(2500) + 1500);
    SetPauseHandler(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_GE(asked[0], 1500);
    EXPECT_LE(asked[0], 3999);
}
