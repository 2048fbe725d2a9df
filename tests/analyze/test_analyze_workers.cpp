// The Analyze workers without the form: the backlink search's requests and
// paging, the details of found pages, their pauses, what happens to a worker
// whose form goes away, and the distributions of a backlink list.
#include "AnalyzeTestSupport.h"
#include "Latch.h"
#include "PauseRecorder.h"
#include "ScriptedDialogs.h"
#include "WorkerEventCollector.h"
#include "uAnalyzeWorkers.h"
#include "uBacklinkStats.h"

#include <QCoreApplication>
#include <QLocale>
#include <QObject>

#include <gtest/gtest.h>

#include <thread>

namespace {

// One delivered event, copied out of its record. Only the fields of its record kind are filled:
// found rows for code 4, details for code 5.
struct TPosted {
    int code = 0;
    TWorkerToken token = 0;
    std::string site, url, title;                  // code 4
    std::string rank, anchor, ip;                  // code 5 (URL in `url`)
    int outbound = 0, all = 0;
};

// Stands in for the form: keeps a copy of everything the workers post.
class TCollector : public TWorkerEventCollector<TPosted> {
protected:
    TPosted Read(const TWorkerEvent& w) override
    {
        TPosted p;
        p.code = w.Code();
        p.token = w.Token();
        // Details records carry their values in generic slots: str1 is the rank, str2 the URL,
        // str3 the anchor, str4 the address, int1 the outbound links and int2 all links.
        if (auto* f = w.As<TFoundRecord>()) {
            p.site = f->site;
            p.url = f->url;
            p.title = f->title;
        } else if (auto* d = w.As<TDetailsRecord>()) {
            p.url = d->str2;
            p.rank = d->str1;
            p.anchor = d->str3;
            p.ip = d->str4;
            p.outbound = d->int1;
            p.all = d->int2;
        }
        return p;
    }
};

TAnalyzeWorkerProc SearchProc(TEngine engine)
{
    switch (engine) {
    case TEngine::Yahoo: return BacklinksSearchYahooThreadProc;
    case TEngine::MSN: return BacklinksSearchMSNThreadProc;
    default: return BacklinksSearchGoogleThreadProc;
    }
}

// The template of the shipped row, written out so these tests need no database.
std::string Template(TEngine engine)
{
    const TEngineInfo info = BacklinksInfo(engine);
    return std::string(info.endpoint) + "?" + TargetKey(engine) + "=MY_URL&" + info.startKey + "=MY_START_NUM&" +
           info.countKey + "=MY_NUM_PER_PAGE";
}

class AnalyzeWorkerTest : public ::testing::Test {
protected:
    TAnalyzeJobsPtr Jobs()
    {
        // The collector is the receiver, so whatever the worker posts can be taken back with
        // Deliver().
        auto jobs = std::make_shared<TAnalyzeJobs>(&collector);
        jobs->BacklinksSearchInfo.our_url = "mysite.com";
        return jobs;
    }
    std::vector<TCollector::TPosted> Search(TEngine engine, int count, const std::string& urlTemplate = "")
    {
        auto jobs = Jobs();
        jobs->BacklinksSearchInfo.count = count;
        jobs->BacklinksSearchInfo.url = urlTemplate.empty() ? Template(engine) : urlTemplate;
        jobs->BacklinksSearchInfo.target = "www.mysite.com";
        // Runs the worker on this thread with token 77, so every post is queued by the time it
        // returns.
        SearchProc(engine)(jobs, 77);
        return collector.Deliver();
    }
    // Runs the details worker over `urls` on this thread.
    std::vector<TCollector::TPosted> Details(const std::vector<std::string>& urls, bool getPr)
    {
        auto jobs = Jobs();
        jobs->BacklinksSearchInfo.get_pr = getPr;
        for (const auto& url : urls)
            jobs->BacklinksQueue.push_back(url);
        // The details worker empties the queue when it is not stopped; the check after it confirms
        // that.
        BacklinkAnalysisThreadProc(jobs, 55);
        EXPECT_TRUE(jobs->BacklinksQueue.empty());
        return collector.Deliver();
    }

    // The server is declared before the proxy, whose initializer reads the server's BaseUrl();
    // members initialise in declaration order.
    TLoopbackHttpServer server;
    TProxyEnvironment proxy{server.BaseUrl()};
    TPauseRecorder pauses;
    TCollector collector;
};

bool PauseInRange(int ms)
{
    // Pause lengths asked for, in milliseconds, must lie between 1500 and 3999 inclusive.
    return ms >= 1500 && ms <= 3999;
}

}  // namespace

TEST_F(AnalyzeWorkerTest, EachEngineFillsItsTemplateAndPostsOneResultPerLine)
{
    ServeBacklinkPages(server);
    for (TEngine engine : {TEngine::Google, TEngine::Yahoo, TEngine::MSN}) {
        SCOPED_TRACE(BacklinksInfo(engine).name);
        server.ClearRequests();
        collector.posted.clear();
        // Two results per page, with a count of 100, means the single page (0, 100) holds the
        // whole search.
        ServeBacklinks(server, engine, [](int, int) { return 2; });
        const auto posted = Search(engine, 100);

        ASSERT_EQ(server.RequestCount(), 1u);
        const auto request = server.Requests()[0];
        EXPECT_EQ(QueryValue(request.Query, TargetKey(engine)), "www.mysite.com");
        EXPECT_EQ(BacklinkPages(server, engine), (std::vector<std::pair<int, int>>{{0, 100}}));
        ASSERT_EQ(posted.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(posted[i].code, wcBacklinkFound);
            EXPECT_EQ(posted[i].token, 77u);
            // Site and URL keep the blank that stood before each separator.
            EXPECT_EQ(posted[i].site, "http://" + BacklinkHost(i) + " ");
            EXPECT_EQ(posted[i].url, BacklinkUrl(i) + " ");
            EXPECT_EQ(posted[i].title, "Links " + std::to_string(i));
        }
        EXPECT_TRUE(pauses.Pauses().empty()) << "the last page is not followed by a pause";
    }
}

TEST_F(AnalyzeWorkerTest, PagesFollowTheCountWithAPauseAfterEveryFullPage)
{
    struct TCase {
        const char* name;
        int count;
        std::function<int(int, int)> lines;
        std::vector<std::pair<int, int>> pages;
        size_t pauses;
    };
    // With a count of 250 the pages are (0,100), (100,100) and (200,50), and there are two pauses:
    // one after each full page, none after the last. When the first page comes back empty with a
    // count of 1000, the rest is asked as one last page (100, 900) with no pause.
    const TCase cases[] = {
        {"250", 250, [](int, int n) { return n; }, {{0, 100}, {100, 100}, {200, 50}}, 2},
        {"exactly 100: one last page", 100, [](int, int n) { return n; }, {{0, 100}}, 0},
        {"0 asks nothing", 0, [](int, int n) { return n; }, {}, 0},
        {"a short full page does not end the search", 250, [](int s, int n) { return s == 0 ? 10 : n; },
         {{0, 100}, {100, 100}, {200, 50}}, 2},
        {"an empty first page still leaves the last one", 1000, [](int, int) { return 0; }, {{0, 100}, {100, 900}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        collector.posted.clear();
        pauses.Clear();
        ServeBacklinks(server, TEngine::Google, c.lines);
        Search(TEngine::Google, c.count);
        EXPECT_EQ(BacklinkPages(server, TEngine::Google), c.pages);
        const auto asked = pauses.Pauses();
        EXPECT_EQ(asked.size(), c.pauses);
        for (int ms : asked)
            EXPECT_TRUE(PauseInRange(ms)) << ms;
    }
}

TEST_F(AnalyzeWorkerTest, PlaceholdersAreFilledWhateverTheirCaseTheSiteEverywhere)
{
    ServeBacklinks(server, TEngine::MSN, [](int, int) { return 0; });
    Search(TEngine::MSN, 50,
           "http://www.bing.com/search?q=inbody:my_url+-site:MY_URL&first=My_Start_Num&count=MY_NUM_PER_PAGE&x=MY_START_NUM");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Query,
              "q=inbody:www.mysite.com+-site:www.mysite.com&first=0&count=50&x=MY_START_NUM");
}

TEST_F(AnalyzeWorkerTest, LinesWithoutAUrlPostNothing)
{
    // A block whose link text is there but whose address is empty.
    server.On(BacklinksInfo(TEngine::Google).endpoint,
              TLoopbackResponse::Ok(BacklinkPage(TEngine::Google, {{"", "No address"}, {BacklinkUrl(3), "Three"}})));
    const auto posted = Search(TEngine::Google, 10);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].url, BacklinkUrl(3) + " ");
}

TEST_F(AnalyzeWorkerTest, ACancelDuringADownloadPostsThatPageAndAsksNoMore)
{
    // The cancel has to hold whether or not the remaining count would still need more than one
    // further page.
    for (int count : {250, 150}) {
        SCOPED_TRACE(count);
        server.ClearRequests();
        collector.posted.clear();
        pauses.Clear();
        const std::string endpoint = BacklinksInfo(TEngine::Google).endpoint;
        ServeBacklinks(server, TEngine::Google, [](int, int n) { return n; });
        // The gate holds the first page request, so StopAll lands while the download is in flight.
        server.Gate(endpoint);
        auto jobs = Jobs();
        jobs->BacklinksSearchInfo.count = count;
        jobs->BacklinksSearchInfo.url = Template(TEngine::Google);
        jobs->BacklinksSearchInfo.target = "www.mysite.com";
        std::thread worker([jobs] { BacklinksSearchGoogleThreadProc(jobs, 9); });
        ASSERT_TRUE(server.WaitForHeld(endpoint, 1, 5000));
        jobs->StopAll();
        server.OpenGate(endpoint);
        worker.join();
        EXPECT_EQ(BacklinkPages(server, TEngine::Google), (std::vector<std::pair<int, int>>{{0, 100}}));
        // All 100 rows of the page that was in hand are still posted, but no second page is
        // requested.
        EXPECT_EQ(collector.Deliver().size(), 100u);
        EXPECT_EQ(pauses.Pauses().size(), 1u) << "the pause after the page still follows";
    }
}

TEST_F(AnalyzeWorkerTest, DetailsGiveAnchorRankAddressAndLinkCountsOfEachPage)
{
    ServeBacklinkPages(server, "6");
    // A page of blanks and a line break only, on a host written as an address outside 127.1.
    server.On("http://10.9.9.9/empty.html", TLoopbackResponse::Ok("  \r\n "));
    for (bool getPr : {false, true}) {
        SCOPED_TRACE(getPr ? "with rank" : "without rank");
        server.ClearRequests();
        collector.posted.clear();
        pauses.Clear();
        const std::string url = BacklinkUrl(7);
        // The leading and trailing blanks check that the worker trims each queue item before it
        // fetches and posts it.
        const auto posted = Details({"  " + url + " ", "http://10.9.9.9/empty.html"}, getPr);

        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].code, wcBacklinkDetails);
        EXPECT_EQ(posted[0].token, 55u);
        EXPECT_EQ(posted[0].url, url) << "the queue item, trimmed";
        EXPECT_EQ(posted[0].anchor, AnchorOn(url));
        // Without the rank request the rank is "0", yet the empty page reports "" even then.
        EXPECT_EQ(posted[0].rank, getPr ? "6" : "0");
        EXPECT_EQ(posted[0].ip, BacklinkHost(7));
        EXPECT_EQ(posted[0].outbound, 2) << "the site's own link does not count";
        EXPECT_EQ(posted[0].all, 3);
        // A page with nothing in it leaves every detail empty.
        EXPECT_EQ(posted[1].url, "http://10.9.9.9/empty.html");
        EXPECT_EQ(posted[1].anchor, "");
        EXPECT_EQ(posted[1].rank, "");
        EXPECT_EQ(posted[1].ip, "");
        EXPECT_EQ(posted[1].outbound, 0);
        EXPECT_EQ(posted[1].all, 0);

        bool rankAsked = false;
        for (const auto& r : server.Requests())
            rankAsked |= r.Host == "toolbarqueries.google.com";
        EXPECT_EQ(rankAsked, getPr);
        const auto asked = pauses.Pauses();
        ASSERT_EQ(asked.size(), 2u) << "a pause after every page, an empty one too";
        for (int ms : asked)
            EXPECT_TRUE(PauseInRange(ms)) << ms;
    }
}

TEST_F(AnalyzeWorkerTest, AStoppedDetailsWorkerTakesNothing)
{
    auto jobs = Jobs();
    jobs->BacklinksQueue = {BacklinkUrl(1), BacklinkUrl(2)};
    // Stop is set before the worker starts, so it must leave both queued URLs in place and make no
    // request.
    jobs->BacklinksSearchInfo.stop = true;
    BacklinkAnalysisThreadProc(jobs, 1);
    EXPECT_EQ(jobs->BacklinksQueue.size(), 2u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(collector.Deliver().empty());
}

TEST_F(AnalyzeWorkerTest, AWorkerWhoseFormIsGoneEndsOnItsOwn)
{
    // The receiver goes away while the worker sits in a download; its later
    // posts are dropped with their records and the shared state outlives it.
    ServeBacklinkPages(server);
    const std::string url = BacklinkUrl(1);
    server.Gate(url);
    auto receiver = std::make_unique<TCollector>();
    // The worker posts to a receiver that the test owns separately and destroys mid-run.
    auto jobs = std::make_shared<TAnalyzeJobs>(receiver.get());
    jobs->BacklinksQueue = {url, BacklinkUrl(2)};
    std::weak_ptr<TAnalyzeJobs> watch = jobs;
    auto table = std::make_unique<TWorkerSlots>(AnaSlotCount);
    ASSERT_TRUE(table->StartWorker(AnaBacklinksDetailsFirst, jobs->Channel,
                                   [jobs](TWorkerToken token) { BacklinkAnalysisThreadProc(jobs, token); }));
    // From here on only the worker's lambda holds the jobs, so watch expires exactly when the
    // worker lets go of them.
    jobs.reset();
    ASSERT_TRUE(server.WaitForHeld(url, 1, 5000));

    if (auto held = watch.lock()) {
        // The channel is detached before the receiver is destroyed, so later posts have nowhere to
        // go and are dropped.
        held->Channel->Detach();
        held->StopAll();
    }
    receiver.reset();
    table.reset();  // leaves the running thread to finish
    server.OpenGate(url);
    // The second queued URL must not be fetched, because StopAll was called while the first was
    // held.
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
    EXPECT_EQ(FetchedPages(server), std::vector<std::string>{url}) << "stopped after the page in hand";
    // Runs the event loop once so events already queued are processed before the test ends.
    QCoreApplication::processEvents();
}

TEST(YahooTarget, GetsASchemeOnlyWhenItHasNone)
{
    const std::pair<const char*, const char*> cases[] = {
        {"www.Example.com", "http://www.Example.com"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://Example.com/x", "HTTPS://Example.com/x"},
        {"Http://example.com", "Http://example.com"},
        {"ftp://example.com", "http://ftp://example.com"},
        {"", "http://"},
    };
    for (const auto& [typed, target] : cases)
        EXPECT_EQ(YahooBacklinksTarget(typed), target) << typed;
}

TEST(AnalyzeJobs, StopAllCancelsEveryJob)
{
    QObject receiver;
    TAnalyzeJobs jobs(&receiver);
    jobs.StopAll();
    EXPECT_TRUE(jobs.BacklinksSearchInfo.stop);
    EXPECT_TRUE(jobs.BannedInfo.stop);
    EXPECT_TRUE(jobs.ResearchInfo.stop);
    EXPECT_TRUE(jobs.PositionInfo.stop);
    // StopAll also sets the banned job's index to -1.
    EXPECT_EQ(jobs.BannedInfo.index, -1);
}

TEST(BacklinkDistribution, CountsDistinctCellsInOrderOfFirstAppearance)
{
    using R = TDistributionRow;
    struct TCase {
        const char* name;
        std::vector<std::string> cells;
        bool sorted;
        std::vector<R> rows;
    };
    // Cells are trimmed, and blank ones are left out of both the rows and the total. So "three of
    // four" counts four of its five cells: 3/4 is 75.00 and 1/4 is 25.00. Sorting compares text,
    // so "10" comes before "2".
    const TCase cases[] = {
        {"three of four",
         {"1.2.3.4", "5.6.7.8", " 1.2.3.4 ", "", "1.2.3.4"},
         false,
         {{"1.2.3.4", 3, "75.00"}, {"5.6.7.8", 1, "25.00"}}},
        {"thirds round to two decimals", {"b", "a", "c"}, false,
         {{"b", 1, "33.33"}, {"a", 1, "33.33"}, {"c", 1, "33.33"}}},
        {"case is ignored, the first spelling stays", {"Host", "HOST", "host"}, false, {{"Host", 3, "100.00"}}},
        {"ranks sort as text", {"2", "10", "1", "1"}, true,
         {{"1", 2, "50.00"}, {"10", 1, "25.00"}, {"2", 1, "25.00"}}},
        {"sorting ignores case", {"b", "A", "c"}, true, {{"A", 1, "33.33"}, {"b", 1, "33.33"}, {"c", 1, "33.33"}}},
        {"only empty cells", {"", "  "}, false, {}},
        {"nothing", {}, true, {}},
    };
    // The C locale makes the expected percents use a dot as the decimal separator.
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Distribution(c.cells, c.sorted), c.rows);
    }
}

TEST(BacklinkDistribution, PercentsUseTheLocalesSeparatorAndNoGrouping)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(PercentText(1, 3), "33,33");
    EXPECT_EQ(PercentText(3, 3), "100,00");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(PercentText(2, 3), "66.67");
    // A zero total gives "0.00".
    EXPECT_EQ(PercentText(0, 0), "0.00");
}
