// The Promote workers without the form: paging, the search and details
// procedures against the loopback server, their pauses, and the small rules
// the form applies (number conversion, URL match key).
#include "PauseRecorder.h"
#include "PromoteTestSupport.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "WorkerEventCollector.h"
#include "uFindSubmitForms.h"
#include "uHttp.h"
#include "uPromoteWorkers.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <thread>

namespace {

// One posted event, flattened into plain strings so a test can compare it after the worker has
// returned. Fields that the event's record type does not carry stay empty.
struct TPosted {
    int code;
    TWorkerToken token;
    std::string site, url, title;  // codes 2 and 4
    std::string rank, description; // codes 3 and 5 (url in `url`)
};

// Stands in for the form: keeps a copy of everything the workers post.
class TCollector : public TWorkerEventCollector<TPosted> {
protected:
    // Copies the code and token of every event. A found record then fills site, url and title; a
    // details record fills rank, url and description from its str1, str2 and str3 in that order.
    // Any other payload leaves all strings empty.
    TPosted Read(const TWorkerEvent& w) override
    {
        TPosted p{w.Code(), w.Token(), {}, {}, {}, {}, {}};
        if (auto* f = w.As<TFoundRecord>()) {
            p.site = f->site;
            p.url = f->url;
            p.title = f->title;
        } else if (auto* d = w.As<TDetailsRecord>()) {
            p.rank = d->str1;
            p.url = d->str2;
            p.description = d->str3;
        }
        return p;
    }
};

using TSearchProc = void (*)(const TPromoteJobsPtr&, TWorkerToken);

// Picks the search procedure for an engine. Every engine other than Yahoo and MSN, Google
// included, gets the Google procedure.
TSearchProc SearchProc(TEngine engine)
{
    switch (engine) {
    case TEngine::Yahoo: return FormsSearchYahooThreadProc;
    case TEngine::MSN: return FormsSearchMSNThreadProc;
    default: return FormsSearchGoogleThreadProc;
    }
}

// A search worker run on the test's own thread against the loopback server.
class SearchWorkerTest : public ::testing::Test {
protected:
    // Builds fresh jobs bound to the fixture's collector and fills the search info with the count,
    // the engine's search URL, the term and the search type. It then runs the engine's procedure
    // synchronously on this thread and returns what the collector delivers. The collector is
    // shared across calls, so tests that search more than once clear collector.posted between
    // runs.
    std::vector<TCollector::TPosted> RunSearch(TEngine engine, int count, const std::string& type = "intitle:add",
                                               const std::string& term = "shop")
    {
        auto jobs = std::make_shared<TPromoteJobs>(&collector);
        jobs->FormsSearchInfo.count = count;
        jobs->FormsSearchInfo.url = GetFormsSearchUrl(Info(engine).name);
        jobs->FormsSearchInfo.target = term;
        jobs->FormsSearchInfo.search_type = type;
        // Token 77 is the value the engine test expects back on every posted record.
        SearchProc(engine)(jobs, 77);
        return collector.Deliver();
    }

    // A scratch database for the lifetime of each test.
    TTempDatabase db;
    TLoopbackHttpServer server;
    // Declared after server because members initialise in declaration order, and the proxy needs
    // the server's base URL. This sends the workers' requests to the loopback server.
    TProxyEnvironment proxy{server.BaseUrl()};
    // Collects the pauses the workers ask for, which PausesStayWithinEachLoopsBounds reads back.
    TPauseRecorder pauses;
    TCollector collector;
};

}  // namespace

// Drives the paging rule alone, with a scripted line count per page and a counter for pauses.
TEST(ResultPaging, PagesFollowTheCountAndWhatEachPageBrought)
{
    struct TCase {
        const char* name;
        int count;
        bool shortPageEnds;
        std::vector<int> lines;  // what the pages bring, in order; later pages bring a full page
        std::vector<TResultPage> pages;
        int pauses;
    };
    // For example, 250 asks {0,100}, {100,100} and {200,50} with a pause between each pair, so two
    // pauses. With an empty first page of 1000, one last request {100,900} follows with no pause.
    // When shortPageEnds is false, a page of 37 or 10 does not end the search, but a page of 0
    // does.
    const TCase cases[] = {
        {"250", 250, true, {}, {{0, 100}, {100, 100}, {200, 50}}, 2},
        {"200", 200, true, {}, {{0, 100}, {100, 100}}, 1},
        {"1 to 100 is one page", 60, true, {}, {{0, 60}}, 0},
        {"exactly 100", 100, true, {}, {{0, 100}}, 0},
        {"a short page of 37 ends it, after the pause", 500, true, {37}, {{0, 100}}, 1},
        {"an empty first page leaves one last request", 1000, true, {0}, {{0, 100}, {100, 900}}, 0},
        {"0 asks nothing", 0, true, {}, {}, 0},
        {"negative asks nothing", -5, true, {}, {}, 0},
        {"a short page does not end a backlinks search", 250, false, {37, 10}, {{0, 100}, {100, 100}, {200, 50}}, 2},
        {"an empty page ends it there too", 250, false, {37, 0}, {{0, 100}, {100, 100}, {200, 50}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TResultPage> pages;
        int pauses = 0;
        // The arguments are the count, whether a short page ends the run, a stop check, a page
        // callback that returns how many lines the page brought, and a pause callback.
        RunResultPaging(
            c.count, c.shortPageEnds, [] { return false; },
            [&](const TResultPage& page) {
                pages.push_back(page);
                // The first lines.size() pages return their scripted count, and any later page
                // returns a full page.
                return pages.size() <= c.lines.size() ? c.lines[pages.size() - 1] : page.perPage;
            },
            [&](int, int, int) { ++pauses; });
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(pauses, c.pauses);
    }
}

// The all-results count yields 650 pages of 100, from start 0 to start 64900. There is a pause
// after each page except the last, so 649 pause reports. The first report is (64900 remaining,
// next start 100), and the last is (100, 64900).
TEST(ResultPaging, GetAllResultsAsksAtMost650PagesAndReportsWhatIsLeft)
{
    std::vector<TResultPage> pages;
    std::vector<std::pair<int, int>> reported;
    RunResultPaging(
        AllResultsCount, true, [] { return false; },
        [&](const TResultPage& page) {
            pages.push_back(page);
            return page.perPage;
        },
        [&](int remaining, int nextStart, int) { reported.emplace_back(remaining, nextStart); });
    ASSERT_EQ(pages.size(), 650u);
    EXPECT_EQ(pages[648], (TResultPage{64800, 100}));
    EXPECT_EQ(pages.back(), (TResultPage{64900, 100}));  // the last page, with no pause after it
    ASSERT_EQ(reported.size(), 649u);
    EXPECT_EQ(reported.front(), std::make_pair(64900, 100));
    EXPECT_EQ(reported.back(), std::make_pair(100, 64900));
}

// The stop check runs before each page, so stopAfter pages are asked and no more. A null pause
// callback is accepted.
TEST(ResultPaging, AStopEndsBeforeTheNextPageAndSkipsTheLastOne)
{
    for (int stopAfter : {0, 1, 2}) {
        SCOPED_TRACE(stopAfter);
        std::vector<TResultPage> pages;
        RunResultPaging(
            250, true, [&] { return static_cast<int>(pages.size()) >= stopAfter; },
            [&](const TResultPage& page) {
                pages.push_back(page);
                return page.perPage;
            },
            nullptr);
        EXPECT_EQ(pages.size(), static_cast<size_t>(stopAfter));
    }
}

// Runs all three engines against the same server, clearing its recorded requests and the collector
// before each engine.
TEST_F(SearchWorkerTest, EachEngineFillsItsTemplateAndPostsOneRecordPerResult)
{
    for (TEngine engine : {TEngine::Google, TEngine::Yahoo, TEngine::MSN}) {
        SCOPED_TRACE(Info(engine).name);
        server.ClearRequests();
        collector.posted.clear();
        // Every page brings 3 lines, which is fewer than 100, so only the first page is asked.
        ServeResults(server, engine, [](int, int) { return 3; });
        auto posted = RunSearch(engine, 250, "intitle:add url", "my shop");

        // A short first page ends the search.
        const auto pages = RequestedPages(server, engine);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], std::make_pair(0, 100));
        // A copy of the first recorded request, whose query string is checked below.
        const auto request = server.Requests()[0];
        // The values go in as typed; only the wire encodes the blanks.
        EXPECT_NE(request.Query.find("intitle:add%20url+my%20shop"), std::string::npos) << request.Query;

        ASSERT_EQ(posted.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const TResult r = NumberedResult(i);
            EXPECT_EQ(posted[i].code, wcLinkFound);
            EXPECT_EQ(posted[i].token, 77u);
            // Site and URL keep the blank that stood before each separator.
            EXPECT_EQ(posted[i].site, "http://www.site" + std::to_string(i) + ".com ");
            EXPECT_EQ(posted[i].url, r.url + " ");
            EXPECT_EQ(posted[i].title, r.title);
        }
    }
}

// The same paging rules, checked through real requests to the loopback server and counted by
// posted results.
TEST_F(SearchWorkerTest, PagingThroughTheServerFollowsTheCount)
{
    struct TCase {
        const char* name;
        int count;
        std::function<int(int start, int perPage)> linesAt;
        std::vector<std::pair<int, int>> pages;
        size_t results;
    };
    // In "empty first page of 1000", start 0 brings 0 lines, so one request {100,900} follows. The
    // server answers min(900,100) = 100 lines, giving 100 results.
    const TCase cases[] = {
        {"250", 250, [](int, int n) { return n; }, {{0, 100}, {100, 100}, {200, 50}}, 250},
        {"200", 200, [](int, int n) { return n; }, {{0, 100}, {100, 100}}, 200},
        {"37 of 500", 500, [](int, int) { return 37; }, {{0, 100}}, 37},
        {"empty first page of 1000", 1000, [](int start, int n) { return start == 0 ? 0 : std::min(n, 100); },
         {{0, 100}, {100, 900}}, 100},
        {"0", 0, [](int, int n) { return n; }, {}, 0},
        {"negative", -1, [](int, int n) { return n; }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        collector.posted.clear();
        ServeResults(server, TEngine::Google, c.linesAt);
        auto posted = RunSearch(TEngine::Google, c.count);
        EXPECT_EQ(RequestedPages(server, TEngine::Google), c.pages);
        EXPECT_EQ(posted.size(), c.results);
    }
}

// The stop flag is set before the procedure runs, so it neither requests a page nor posts
// anything.
TEST_F(SearchWorkerTest, AStopBeforeTheFirstPageAsksNothing)
{
    ServeResults(server, TEngine::Google, [](int, int n) { return n; });
    auto jobs = std::make_shared<TPromoteJobs>(&collector);
    jobs->FormsSearchInfo.count = 250;
    jobs->FormsSearchInfo.url = GetFormsSearchUrl("google");
    jobs->FormsSearchInfo.stop = true;
    FormsSearchGoogleThreadProc(jobs, 1);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(collector.Deliver().empty());
}

// Each loop's pauses must fall in its own bounds: Yahoo between 1500 and 2999 ms, the others
// between 1500 and 3999 ms.
TEST_F(SearchWorkerTest, PausesStayWithinEachLoopsBounds)
{
    struct TCase {
        const char* name;
        TEngine engine;
        bool details;
        int low, high;
    };
    const TCase cases[] = {
        {"google search", TEngine::Google, false, 1500, 3999},
        {"yahoo search", TEngine::Yahoo, false, 1500, 2999},
        {"msn search", TEngine::MSN, false, 1500, 3999},
        {"page details", TEngine::Google, true, 1500, 3999},
    };
    ServeSitesAndRanks(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.Clear();
        // 40 pauses per case: 40 queued URLs for the details worker, or 41 pages for a search.
        constexpr int Loops = 40;
        if (c.details) {
            auto jobs = std::make_shared<TPromoteJobs>(&collector);
            for (int i = 0; i < Loops; ++i)
                jobs->FormsQueue.push_back(NumberedResult(i).url);
            FormsDetailsThreadProc(jobs, 1);
        } else {
            ServeResults(server, c.engine, [](int, int n) { return n; });
            // A count of 4100 gives 41 full pages and 40 pauses between them.
            RunSearch(c.engine, (Loops + 1) * 100);  // the last page has no pause
        }
        const auto got = pauses.Pauses();
        ASSERT_EQ(got.size(), static_cast<size_t>(Loops));
        for (int ms : got) {
            EXPECT_GE(ms, c.low);
            EXPECT_LE(ms, c.high);
        }
        collector.posted.clear();
    }
}

// Three queued URLs: one served with a rank of 7, one page with no meta tag, and one that closes
// right after its headers. The queue must be drained, and each item gets one details record.
TEST_F(SearchWorkerTest, DetailsWorkerPostsRankAndDescriptionPerQueuedUrl)
{
    ServeSitesAndRanks(server, "7");
    server.On("http://www.plain.com/none.html", TLoopbackResponse::Ok("<html><body>no meta</body></html>"));
    server.On("http://www.broken.com/gone.html", TLoopbackResponse::ClosedAfterHeaders("never sent"));
    auto jobs = std::make_shared<TPromoteJobs>(&collector);
    jobs->FormsQueue = {"  http://www.site1.com/add-url.html ", "http://www.plain.com/none.html",
                        "http://www.broken.com/gone.html"};
    // Token 5 must come back on the posted records.
    FormsDetailsThreadProc(jobs, 5);
    auto posted = collector.Deliver();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_TRUE(jobs->FormsQueue.empty());

    EXPECT_EQ(posted[0].code, wcLinkDetails);
    EXPECT_EQ(posted[0].token, 5u);
    EXPECT_EQ(posted[0].url, "http://www.site1.com/add-url.html");  // the queue item trimmed
    EXPECT_EQ(posted[0].description, "Page www.site1.com/add-url.html");
    EXPECT_EQ(posted[0].rank, "7");
    EXPECT_EQ(posted[1].description, "No description");
    // A page that cannot be downloaded: no description, and still a rank.
    EXPECT_EQ(posted[2].description, "No description");
    EXPECT_EQ(posted[2].rank, "7");
}

// The backlinks details worker reads only BacklinksQueue and checks only BacklinksSearchInfo.stop.
// FormsQueue stays untouched through both runs.
TEST_F(SearchWorkerTest, DetailsWorkersServeTheirOwnQueueAndStopOnTheirOwnJob)
{
    ServeSitesAndRanks(server);
    auto jobs = std::make_shared<TPromoteJobs>(&collector);
    jobs->FormsQueue = {"http://www.forms.com/"};
    jobs->BacklinksQueue = {"http://www.back.com/"};

    jobs->BacklinksSearchInfo.stop = true;
    BacklinksDetailsThreadProc(jobs, 1);
    EXPECT_TRUE(collector.Deliver().empty());
    EXPECT_EQ(jobs->BacklinksQueue.size(), 1u);  // a stopped job takes nothing

    jobs->BacklinksSearchInfo.stop = false;
    BacklinksDetailsThreadProc(jobs, 1);
    auto posted = collector.Deliver();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, wcBacklinkDetails);
    EXPECT_EQ(posted[0].url, "http://www.back.com/");
    EXPECT_EQ(jobs->FormsQueue.size(), 1u);
}

// The key trims blanks and tabs at both ends and lowercases only ASCII letters. Two URLs that
// differ only in case therefore share a key.
TEST(UrlMatchKey, FoldsAsciiCaseAndTrims)
{
    EXPECT_EQ(UrlMatchKey("  HTTP://Www.Example.COM/Add.html \t"), "http://www.example.com/add.html");
    EXPECT_EQ(UrlMatchKey("http://www.example.com/add.html "), UrlMatchKey("HTTP://WWW.EXAMPLE.COM/ADD.HTML"));
    // Only ASCII folds: two different characters never share a key.
    EXPECT_NE(UrlMatchKey("http://b\xC3\xA4r.de/"), UrlMatchKey("http://b\xC3\x84r.de/"));
    EXPECT_EQ(UrlMatchKey(""), "");
}

// Accepts leading blanks, an optional sign, '$' or '0x' hex, and the full int range. It throws
// EConvertError for empty text, trailing characters including a blank, separators, decimals,
// overflow, and a lone sign or prefix.
TEST(StrToInt, ConvertsWholeNumbersAndRefusesTheRest)
{
    struct TCase {
        const char* text;
        std::optional<int> value;
    };
    const TCase cases[] = {
        {"100", 100},     {"0", 0},         {"-5", -5},           {"+7", 7},
        {"  42", 42},     {"$FF", 255},     {"0x10", 16},         {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},           {"", std::nullopt},   {"   ", std::nullopt},
        {"12a", std::nullopt},              {"1,000", std::nullopt}, {"42 ", std::nullopt},
        {"1.5", std::nullopt},              {"2147483648", std::nullopt}, {"99999999999", std::nullopt},
        {"-", std::nullopt},                {"$", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
            continue;
        }
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            // The error message quotes the text exactly as given.
            EXPECT_EQ(std::string(e.what()), std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

// A gate on "/slow" holds "/slow?x=1" as well, because a request is matched by its path-and-query
// key first and then by its bare path.
TEST(LoopbackGate, HoldsMatchingRequestsUntilOpened)
{
    TLoopbackHttpServer server;
    server.On("/slow", TLoopbackResponse::Ok("late"));
    server.On("/fast", TLoopbackResponse::Ok("now"));
    server.Gate("/slow");
    std::string slowBody;
    std::thread client([&] { slowBody = HttpGet(server.Url("/slow?x=1")); });
    // Waits up to 5 s until the server reports one request held at the gate.
    ASSERT_TRUE(server.WaitForHeld("/slow", 1, 5000));
    EXPECT_EQ(HttpGet(server.Url("/fast")), "now");  // other keys pass
    EXPECT_EQ(server.HeldAtGate("/slow"), 1u);
    EXPECT_TRUE(slowBody.empty());
    server.OpenGate("/slow");
    client.join();
    EXPECT_EQ(slowBody, "late");
    EXPECT_EQ(server.HeldAtGate("/slow"), 0u);
    // Opening a gate removes it, so later matching requests are answered at once.
    EXPECT_EQ(HttpGet(server.Url("/slow")), "late");  // an opened gate stays open
}

// Destroying the server while a request is held releases that request. The connection then ends
// with no response, so the client gets an empty body.
TEST(LoopbackGate, AStoppingServerLetsHeldRequestsGo)
{
    std::string body = "unset";
    std::thread client;
    {
        TLoopbackHttpServer server;
        server.Gate("/held");
        // The URL is captured by value because the server is destroyed while the client thread may
        // still be running.
        client = std::thread([&, url = server.Url("/held")] { body = HttpGet(url); });
        EXPECT_TRUE(server.WaitForHeld("/held", 1, 5000));
    }
    client.join();
    EXPECT_EQ(body, "");
}
