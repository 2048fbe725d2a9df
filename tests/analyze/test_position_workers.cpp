// The position worker without the form: what it asks the three engines and
// the two count services per queued keyword, what it posts, its pauses, how
// several workers share one queue, and a worker whose form goes away.
#include "AnalyzeTestSupport.h"
#include "PauseRecorder.h"
#include "ScriptedDialogs.h"
#include "WorkerEventCollector.h"
#include "uPositionWorkers.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

const char* const kGoogle = "http://www.google.com/search";
const char* const kYahoo = "http://search.yahoo.com/search";
const char* const kMsn = "http://www.bing.com/search";
const char* const kYahooCounts = "http://siteexplorer.search.yahoo.com/search";
// The worker posts -1 back for any figure it could not read, so the failing cases below expect
// this same value in the record.
constexpr int kNoAnswer = -1;  // in an outcome: the service sends an empty body

// What the services answer for one keyword: the site's place on each engine's
// page of ten results (0 none), and the two counts.
struct TOutcome {
    // Zero means a results page without the site, or a count of nothing; a keyword with no outcome
    // set gets all zeros from Outcome.
    int google = 0, yahoo = 0, msn = 0;
    int googleCount = 0, yahooCount = 0;
};

std::string Block(const std::string& endpoint, const std::string& url)
{
    if (endpoint == kYahoo)
        return "<a class=\"yschttl spt\" href=\"http://rds.example.net/**http%3a" + url.substr(5) + "\">T</a>";
    if (endpoint == kMsn)
        return "<div class=\"sb_tlst\"><h3><a href=\"" + url + "\" onmousedown=\"x()\">T</a></h3></div>";
    return "<h3 class=\"r\"><a href=\"" + url + "\" class=l>T</a></h3>";
}

std::string Page(const std::string& endpoint, int position)
{
    if (position == kNoAnswer)
        return "";
    std::string page = "<html><body>";
    for (int i = 1; i <= 10; ++i)
        page += Block(endpoint, i == position ? "http://www.mysite.com/a.html"
                                              : "http://www.other" + std::to_string(i) + ".com/");
    return page + "</body></html>";
}

// One posted event flattened; for an event without a details record only code and token are
// filled.
struct TPosted {
    int code = 0;
    TWorkerToken token = 0;
    int google = 0, yahoo = 0, msn = 0, googleCount = 0, yahooCount = 0, msnCount = 0, id = 0;
    std::string url, keyword;
};

// Stands in for the form: keeps what the workers post.
class TPositionCollector : public TWorkerEventCollector<TPosted> {
protected:
    TPosted Read(const TWorkerEvent& w) override
    {
        TPosted p;
        p.code = w.Code();
        p.token = w.Token();
        if (auto* d = w.As<TDetailsRecord>()) {
            // The brace list follows TPosted's declaration order, so this maps int2 to google,
            // int1 to yahoo, int3 to msn, int5 to googleCount, int6 to yahooCount, int7 to
            // msnCount, int8 to id, str2 to url and str3 to keyword.
            p = {p.code, p.token, d->int2, d->int1, d->int3, d->int5, d->int6, d->int7, d->int8, d->str2, d->str3};
            // Every record must carry the posting worker's token as its thread_id.
            EXPECT_EQ(d->thread_id, w.Token());
        }
        return p;
    }
};

class PositionWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers one engine: termKey is the query parameter holding the search term, and the
        // member pointer picks which position of the outcome that engine serves.
        auto engine = [this](const char* endpoint, const char* termKey, int TOutcome::*position) {
            server.OnRequest(endpoint, [=, this](const TLoopbackRequest& request) {
                const std::string term = QueryValue(request.Query, termKey);
                if (term.rfind("link%3a", 0) == 0) {  // Google's count shares the search path
                    const int count = OutcomeOfUrl(term.substr(7)).googleCount;
                    return TLoopbackResponse::Ok(
                        count == kNoAnswer ? "" : "<body>About " + std::to_string(count) + " results</body>");
                }
                // The raw query value is the lookup key, so an encoded multi-word term finds no
                // outcome and gets a page without the site.
                return TLoopbackResponse::Ok(Page(endpoint, Outcome(term).*position));
            });
        };
        engine(kGoogle, "q", &TOutcome::google);
        engine(kYahoo, "p", &TOutcome::yahoo);
        engine(kMsn, "q", &TOutcome::msn);
        // The Yahoo count service takes the page URL in its "p" parameter and answers with an
        // inlink count, or an empty body for kNoAnswer.
        server.OnRequest(kYahooCounts, [this](const TLoopbackRequest& request) {
            const int count = OutcomeOfUrl(QueryValue(request.Query, "p")).yahooCount;
            return TLoopbackResponse::Ok(
                count == kNoAnswer ? "" : "<body><span>Inlinks (" + std::to_string(count) + ")</span></body>");
        });
    }
    // Tracked pages are "http://www.mysite.com/<keyword>.html".
    TOutcome OutcomeOfUrl(const std::string& url)
    {
        // Takes the text between the last '/' and the last ".html": ".../found.html" gives
        // "found"; a URL without both, or with ".html" before the last slash, gets the all-zero
        // outcome.
        const size_t slash = url.rfind('/'), dot = url.rfind(".html");
        if (slash == std::string::npos || dot == std::string::npos || dot < slash)
            return {};
        return Outcome(url.substr(slash + 1, dot - slash - 1));
    }
    TOutcome Outcome(const std::string& term)
    {
        // The server handlers and the test body both reach outcomes_, so every access goes through
        // lock_.
        std::lock_guard<std::mutex> hold(lock_);
        auto it = outcomes_.find(term);
        return it == outcomes_.end() ? TOutcome{} : it->second;
    }
    void SetOutcome(const std::string& keyword, const TOutcome& outcome)
    {
        std::lock_guard<std::mutex> hold(lock_);
        outcomes_[keyword] = outcome;
    }

    TAnalyzeJobsPtr Jobs(QObject* receiver, const std::vector<std::string>& items)
    {
        auto jobs = std::make_shared<TAnalyzeJobs>(receiver);
        // The worker fills the three placeholders; the second test shows them become the encoded
        // term, 0 and 100.
        jobs->PositionInfo.g_pos_url = std::string(kGoogle) + "?q=MY_SEARCH_TERM&start=MY_START_NUM&num=MY_NUM_PER_PAGE";
        jobs->PositionInfo.y_pos_url = std::string(kYahoo) + "?p=MY_SEARCH_TERM&b=MY_START_NUM&n=MY_NUM_PER_PAGE";
        jobs->PositionInfo.m_pos_url = std::string(kMsn) + "?q=MY_SEARCH_TERM&first=MY_START_NUM&count=MY_NUM_PER_PAGE";
        // The queue holds ready-made items in the order given, which is the order one worker posts
        // its results.
        jobs->PositionsQueue.assign(items.begin(), items.end());
        return jobs;
    }
    static std::string Item(int id, const std::string& keyword)
    {
        TKey key;
        key.ID = id;
        key.keyword = keyword;
        key.url = "http://www.mysite.com/" + keyword + ".html";
        // The item joins ID, keyword and URL with the separator shown in PositionsQueueItem's own
        // test.
        return PositionsQueueItem(key);
    }
    std::vector<std::string> RequestsTo(const std::string& endpoint) const
    {
        std::vector<std::string> queries;
        for (const auto& r : server.RequestsTo(endpoint))
            queries.push_back(r.Query);
        return queries;
    }

    // Gathers the pause lengths in milliseconds that the worker asks for; Take hands them over, so
    // a call before a run drops earlier entries.
    TPauseRecorder pauseRecorder;
    TLoopbackHttpServer server;
    // Built after server, whose BaseUrl it needs; members are constructed in declaration order.
    TProxyEnvironment proxy{server.BaseUrl()};
    TPositionCollector collector;

private:
    std::mutex lock_;
    std::map<std::string, TOutcome> outcomes_;
};

}  // namespace

TEST_F(PositionWorkerTest, EachKeywordPostsItsThreePositionsAndCountsUnderItsId)
{
    struct TCase {
        int id;
        std::string keyword;
        TOutcome outcome;
    } const cases[] = {
        {11, "found", {3, 1, 10, 1234, 56}},
        {12, "absent", {0, 0, 0, 0, 0}},
        {13, "failing", {kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer}},
        {14, "mixed", {kNoAnswer, 0, 2, 9, kNoAnswer}},
    };
    std::vector<std::string> items;
    for (const auto& c : cases) {
        // Outcomes are set before the run so every handler finds them.
        SetOutcome(c.keyword, c.outcome);
        items.push_back(Item(c.id, c.keyword));
    }
    auto jobs = Jobs(&collector, items);
    // Called directly, the worker runs on this thread with token 42 and returns once it finds the
    // queue empty.
    PositionsThreadProc(jobs, 42);
    EXPECT_TRUE(jobs->PositionsQueue.empty());

    const auto posted = collector.Deliver();
    // Exactly one event per keyword, in queue order, and nothing else is posted by this direct
    // call.
    ASSERT_EQ(posted.size(), std::size(cases));
    for (size_t i = 0; i < posted.size(); ++i) {
        const TCase& c = cases[i];
        const auto& p = posted[i];
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(p.code, wcPositionResult);
        EXPECT_EQ(p.token, 42u);
        EXPECT_EQ(p.id, c.id);
        EXPECT_EQ(p.keyword, c.keyword);
        EXPECT_EQ(p.url, "http://www.mysite.com/" + c.keyword + ".html");
        EXPECT_EQ(p.google, c.outcome.google);
        EXPECT_EQ(p.yahoo, c.outcome.yahoo);
        EXPECT_EQ(p.msn, c.outcome.msn);
        EXPECT_EQ(p.googleCount, c.outcome.googleCount);
        // The MSN figure is a second Yahoo count.
        EXPECT_EQ(p.yahooCount, c.outcome.yahooCount);
        EXPECT_EQ(p.msnCount, c.outcome.yahooCount);
    }
    // Per keyword: one page of each engine, one Google and two Yahoo counts.
    EXPECT_EQ(RequestsTo(kYahoo).size(), 4u);
    EXPECT_EQ(RequestsTo(kMsn).size(), 4u);
    // Google's eight are four result pages plus four "link:" count queries on the same path; even
    // the failing keyword gets every request.
    EXPECT_EQ(RequestsTo(kGoogle).size(), 8u);
    EXPECT_EQ(RequestsTo(kYahooCounts).size(), 8u);
}

TEST_F(PositionWorkerTest, TheTemplatesAreFilledAndEveryRequestIsFollowedByItsPause)
{
    auto jobs = Jobs(&collector, {Item(5, "red shoes")});
    // Drops any pauses recorded before this run.
    pauseRecorder.Take();
    PositionsThreadProc(jobs, 1);
    // Google encodes the space as '+', Yahoo and MSN as "%20"; the start is 0 and 100 results are
    // asked per page.
    EXPECT_EQ(RequestsTo(kGoogle).at(0), "q=red+shoes&start=0&num=100");
    EXPECT_EQ(RequestsTo(kYahoo).at(0), "p=red%20shoes&b=0&n=100");
    EXPECT_EQ(RequestsTo(kMsn).at(0), "q=red%20shoes&first=0&count=100");

    // Each result page: 1000..1999 ms; then the worker's own two of 1500..3999.
    const std::vector<int> pauses = pauseRecorder.Take();
    // Three pauses follow the three result pages, then come the two of the worker's own.
    ASSERT_EQ(pauses.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pauses[i] >= 1000 && pauses[i] <= 1999) << pauses[i];
    for (int i = 3; i < 5; ++i)
        EXPECT_TRUE(pauses[i] >= 1500 && pauses[i] <= 3999) << pauses[i];
}

TEST_F(PositionWorkerTest, AnItemWithoutSeparatorIsSkippedAndAStoppedJobTakesNothing)
{
    // Without the separator the item does not split, so it is taken off the queue without a
    // request or a record.
    auto jobs = Jobs(&collector, {"7 widgets http://www.mysite.com/"});
    pauseRecorder.Take();
    PositionsThreadProc(jobs, 1);
    EXPECT_TRUE(collector.Deliver().empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    const std::vector<int> pauses = pauseRecorder.Take();
    ASSERT_EQ(pauses.size(), 1u) << "only the pause before the next turn";
    EXPECT_TRUE(pauses[0] >= 1500 && pauses[0] <= 3999);

    jobs = Jobs(&collector, {Item(1, "a"), Item(2, "b")});
    // With stop set before the run, the worker takes no item, makes no request and records no
    // pause.
    jobs->PositionInfo.stop = true;
    PositionsThreadProc(jobs, 1);
    // Both items stay queued.
    EXPECT_EQ(jobs->PositionsQueue.size(), 2u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(pauseRecorder.Take().empty());
}

TEST_F(PositionWorkerTest, ThreeWorkersCheckEveryQueuedKeywordExactlyOnce)
{
    std::vector<std::string> items;
    for (int id = 1; id <= 12; ++id) {
        // id % 5 puts the site at 0..4 on Google, so some keywords are absent; the counts equal
        // the ID so each record can be traced to its keyword.
        SetOutcome("kw" + std::to_string(id), {id % 5, 0, 1, id, id});
        items.push_back(Item(id, "kw" + std::to_string(id)));
    }
    auto jobs = Jobs(&collector, items);
    TWorkerSlots table(AnaSlotCount);
    // Starts one worker per slot from AnaPositionsFirst to AnaPositionsLast and returns how many
    // started: three, all sharing one queue.
    ASSERT_EQ(table.StartWorkers(AnaPositionsFirst, AnaPositionsLast, jobs->Channel,
                                 [jobs](TWorkerToken token) { PositionsThreadProc(jobs, token); }),
              3);
    // The tokens of the started workers, to check every event came from one of them.
    std::set<TWorkerToken> tokens;
    for (int slot = AnaPositionsFirst; slot <= AnaPositionsLast; ++slot)
        tokens.insert(table[slot].thread_id);

    std::vector<TPositionCollector::TPosted> posted;
    // Each worker posts wcThreadDone when it finds the queue empty, so three of them mean all are
    // finished.
    ASSERT_TRUE(WaitUntil([&] {
        posted = collector.Deliver();
        return std::count_if(posted.begin(), posted.end(), [](const auto& p) { return p.code == wcThreadDone; }) == 3;
    }, 15000));
    std::map<int, int> checks;
    for (const auto& p : posted) {
        EXPECT_TRUE(tokens.count(p.token)) << "posted by one of the three workers";
        if (p.code == wcPositionResult) {
            ++checks[p.id];
            EXPECT_EQ(p.keyword, "kw" + std::to_string(p.id));
            EXPECT_EQ(p.google, p.id % 5);
            EXPECT_EQ(p.googleCount, p.id);
        }
    }
    // Twelve IDs, each checked once, show no item was taken by two workers and none was lost.
    EXPECT_EQ(checks.size(), 12u);
    for (const auto& [id, n] : checks)
        EXPECT_EQ(n, 1) << id;
    // Ending each reported worker frees its slot; none may stay active afterwards.
    for (const auto& p : posted)
        if (p.code == wcThreadDone)
            table.EndWorker(p.token);
    EXPECT_FALSE(table.AnyActive());
}

TEST_F(PositionWorkerTest, AWorkerWhoseFormIsGoneFinishesItsKeywordAndEnds)
{
    // The receiver goes away while the worker waits for a result page; the
    // keyword in hand finishes its requests, its record goes to nobody, and
    // the shared state is freed when the worker lets go of it.
    server.Gate(kYahoo);
    auto receiver = std::make_unique<TPositionCollector>();
    auto jobs = Jobs(receiver.get(), {Item(1, "first"), Item(2, "second")});
    // The weak pointer shows when the last owner of the shared state lets go.
    std::weak_ptr<TAnalyzeJobs> watch = jobs;
    auto table = std::make_unique<TWorkerSlots>(AnaSlotCount);
    ASSERT_TRUE(table->StartWorker(AnaPositionsFirst, jobs->Channel,
                                   [jobs](TWorkerToken token) { PositionsThreadProc(jobs, token); }));
    // Only the worker keeps the shared state from here on.
    jobs.reset();
    // The worker is now blocked on its first Yahoo page.
    ASSERT_TRUE(server.WaitForHeld(kYahoo, 1, 5000));

    if (auto held = watch.lock()) {
        // Detached, the channel delivers the worker's posts to nobody; StopAll keeps it from
        // taking the second keyword.
        held->Channel->Detach();
        held->StopAll();
    }
    receiver.reset();
    table.reset();  // leaves the running thread to finish
    // Releases the held Yahoo request so the keyword in hand can finish.
    server.OpenGate(kYahoo);
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }, 15000));
    // One Yahoo and one MSN page and two Yahoo counts are the first keyword's requests only; the
    // second was never started.
    EXPECT_EQ(RequestsTo(kYahoo).size(), 1u);
    EXPECT_EQ(RequestsTo(kMsn).size(), 1u) << "the keyword in hand is finished";
    EXPECT_EQ(RequestsTo(kYahooCounts).size(), 2u);
    // Runs any events still queued for this thread once the receiver is gone.
    QCoreApplication::processEvents();
}
