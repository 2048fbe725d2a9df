// Position searches and link counts against the loopback server, which
// answers the engines' host names through its proxy mode.
#include "LoopbackHttpServer.h"
#include "PauseRecorder.h"
#include "ProxyEnvironment.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uFindPositions.h"
#include "uHelper.h"
#include "uHttp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Ge;
using ::testing::IsEmpty;
using ::testing::Le;
using ::testing::StartsWith;

namespace {
// The loopback server registers answers under these addresses. Plain-http requests to these hosts
// reach it through its proxy mode.
const char* const kGoogle = "http://www.google.com/search";
const char* const kYahoo = "http://search.yahoo.com/search";
const char* const kBing = "http://www.bing.com/search";

using TPositionSearch = int (*)(const std::string&, const std::string&, const std::string&);

// Ties each engine's search function to its stored template and to a builder for one result block
// in its layout. The later tests index kEngines directly, so its order (Google, Yahoo, MSN) must
// match their case tables.
struct TEngineCase {
    const char* name;
    const char* endpoint;  // what the shipped template asks
    TPositionSearch search;
    std::string (*templateOf)();
    // One result block in the engine's layout; an empty url gives a block without one.
    std::string (*block)(const std::string& url);
};

// A block with an empty URL keeps the heading but has no link, so it is a result block without a
// target.
std::string GoogleBlock(const std::string& url)
{
    if (url.empty())
        return "<h3 class=\"r\">News for widgets</h3><p>x</p>";
    return "<h3 class=\"r\"><a href=\"" + url + "\" class=l>Title</a></h3><p>snippet</p>";
}

// For the empty URL it returns a direct link, not a redirector one.
std::string YahooBlock(const std::string& url)
{
    if (url.empty())
        return "<li><a class=\"yschttl spt\" href=\"http://www.direct.example/\">Direct</a></li>";
    // The engine sends results through its redirector; the target follows "**".
    std::string target = url.substr(url.find(':') + 1);
    return "<li><a class=\"yschttl spt\" href=\"http://rds.yahoo.com/_ylt=A0/**http%3a" + target +
           "\">Title</a></li>";
}

// The empty-URL case gives the layout's heading with no link inside.
std::string MsnBlock(const std::string& url)
{
    if (url.empty())
        return "<div class=\"sb_tlst\"><h3>Related searches</h3></div>";
    return "<div class=\"sb_tlst\"><h3><a href=\"" + url + "\" onmousedown=\"return si_T('&ID=SERP,5')\">Title</a>"
           "</h3></div>";
}

const TEngineCase kEngines[] = {
    {"Google", kGoogle, GetGooglePosition, GetGooglePositionUrl, GoogleBlock},
    {"Yahoo", kYahoo, GetYahooPosition, GetYahooPositionUrl, YahooBlock},
    {"MSN", kBing, GetMSNPosition, GetMSNPositionUrl, MsnBlock},
};

// A head that holds a result block of every layout: it must never count.
const std::string kHead = "<html><head><title>results</title>" + GoogleBlock("http://www.mysite.com/head") +
                          YahooBlock("http://www.mysite.com/head") + MsnBlock("http://www.mysite.com/head") +
                          "</head><body>";

std::string ResultPage(const TEngineCase& engine, const std::vector<std::string>& urls)
{
    std::string page = kHead;
    for (const auto& url : urls)
        page += engine.block(url);
    return page + "</body></html>";
}

// Every plain-http request goes to the loopback server; pauses are recorded
// instead of slept.
class PositionsTest : public ::testing::Test {
protected:
    // InitHttp runs before each test; the members below already exist by then.
    void SetUp() override { InitHttp(); }

    // Position of the site on a page of the given results, the requests it made
    // and the pauses it took.
    int Search(const TEngineCase& engine, const std::string& page, const std::string& site,
               const std::string& keyword = "widgets")
    {
        // Clears the request and pause records so that each call's results stand alone. The page
        // is then registered under the engine's endpoint, and the search uses the engine's stored
        // template.
        server.ClearRequests();
        pauses.Clear();
        server.On(engine.endpoint, TLoopbackResponse::Ok(page));
        return engine.search(engine.templateOf(), site, keyword);
    }

    TTempDatabase db;
    TLoopbackHttpServer server;
    // Declared after server, so the server's base URL exists when the proxy environment is built
    // from it.
    TProxyEnvironment proxy{server.BaseUrl()};
    TPauseRecorder pauses;
};

// Matches any single recorded pause from 1000 to 1999 inclusive.
const auto kPause = AllOf(Ge(1000), Le(1999));
}

TEST_F(PositionsTest, ShippedTemplatesAskOnePageOfAHundredFromTheFirstResult)
{
    struct TCase {
        const char* name;
        std::string (*templateOf)();
        const char* query;
    };
    // Each stored template holds the three placeholders. They are filled with the term, start 0
    // and 100 per page, and the request goes through the proxy to the endpoint.
    const TCase cases[] = {
        {"Google", GetGooglePositionUrl, "q=widgets&start=0&num=100&hl=en"},
        {"Yahoo", GetYahooPositionUrl, "p=widgets&b=0&n=100&ei=UTF-8"},
        {"MSN", GetMSNPositionUrl, "q=widgets&first=0&count=100&setlang=en"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string tmpl = cases[i].templateOf();
        for (const char* mark : {"MY_SEARCH_TERM", "MY_START_NUM", "MY_NUM_PER_PAGE"})
            EXPECT_NE(tmpl.find(mark), std::string::npos) << mark;
        // The i-th case is paired with kEngines[i], so both tables must keep the same engine
        // order.
        Search(kEngines[i], ResultPage(kEngines[i], {"http://www.other.com/"}), "http://www.mysite.com/");
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].Proxied);
        EXPECT_EQ(requests[0].Target, std::string(kEngines[i].endpoint) + "?" + cases[i].query);
    }
}

TEST_F(PositionsTest, PlaceholdersAreFoundInAnyCaseAndOnlyTheFirstIsReplaced)
{
    server.On(kGoogle, TLoopbackResponse::Ok(ResultPage(kEngines[0], {"http://www.other.com/"})));
    // The placeholders are written in mixed case, and the search term appears a second time in
    // upper case.
    GetGooglePosition(std::string(kGoogle) + "?q=my_search_term&s=My_Start_Num&n=my_num_per_page&again=MY_SEARCH_TERM",
                      "http://www.mysite.com/", "widgets");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Placeholders are found ignoring letter case, but only the first of each is replaced, so the
    // later MY_SEARCH_TERM is sent as typed.
    EXPECT_EQ(requests[0].Query, "q=widgets&s=0&n=100&again=MY_SEARCH_TERM");
}

TEST_F(PositionsTest, TheTermIsEncodedWhereItWouldChangeTheQuery)
{
    struct TCase {
        const char* name;
        const TEngineCase& engine;
        const char* keyword;
        const char* query;
    };
    // For Google the term is trimmed and each inner blank becomes "+", so a double blank gives
    // "++". A typed "+" becomes %2B so it stays apart from the blanks. Yahoo and MSN keep the
    // outer blanks and send every blank as %20.
    const TCase cases[] = {
        // Google: trimmed, each inner blank one "+", a typed "+" kept apart from them.
        {"Google", kEngines[0], "  blue  widgets & co #1 100% +more \t", "q=blue++widgets+%26+co+%231+100%25+%2Bmore"},
        {"Google, one blank", kEngines[0], " blue widgets ", "q=blue+widgets"},
        // Yahoo and MSN: untrimmed, blanks as typed (sent as %20 on the wire).
        {"Yahoo", kEngines[1], " a&b ", "p=%20a%26b%20"},
        {"MSN", kEngines[2], "c++ #tips 50%", "q=c%2B%2B%20%23tips%2050%25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Search(c.engine, ResultPage(c.engine, {"http://www.other.com/"}), "http://www.mysite.com/", c.keyword);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // Only the term parameter is compared; the rest of the query follows the "&".
        EXPECT_THAT(requests[0].Query, StartsWith(std::string(c.query) + "&"));
    }
}

TEST_F(PositionsTest, ThePositionIsTheFirstResultThatHoldsTheDomain)
{
    // The site is given with a path and mixed case; the match ignores both.
    const std::string site = "http://www.MySite.com/page.html";
    struct TCase {
        const char* name;
        std::vector<std::string> urls;
        int position;
    };
    const std::vector<TCase> cases = {
        {"third", {"http://a.example.com/", "http://b.example.com/", "http://www.mysite.com/x", "http://mysite.com/"},
         3},
        {"first block has no URL", {"", "http://www.mysite.com/"}, 2},
        {"other letter case", {"http://a.example.com/", "HTTP://SHOP.MYSITE.COM/"}, 2},
        {"inside a redirect link", {"http://r.example.net/?u=http%3a%2f%2fwww.mysite.com%2f"}, 1},
        {"not on the page", {"http://a.example.com/", "http://b.example.com/mysite.org/"}, 0},
    };
    for (const auto& engine : kEngines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(engine.name) + ", " + c.name);
            EXPECT_EQ(Search(engine, ResultPage(engine, c.urls), site), c.position);
            // Exactly one pause follows each page that held results, whether or not the site was
            // found.
            EXPECT_THAT(pauses.Take(), ElementsAre(kPause));  // after every page with results
        }
    }
}

TEST_F(PositionsTest, AHundredResultsAreReadAndTheLastCounts)
{
    for (const auto& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        std::vector<std::string> urls;
        for (int i = 1; i < 100; ++i)
            urls.push_back("http://site" + std::to_string(i) + ".example.com/");
        urls.push_back("http://www.mysite.com/");
        EXPECT_EQ(Search(engine, ResultPage(engine, urls), "http://mysite.com"), 100);
    }
}

TEST_F(PositionsTest, APageWithoutResultsIsNotTopHundredAndNoPageIsAFailure)
{
    struct TCase {
        const char* name;
        TLoopbackResponse answer;
        int position;
    };
    const TLoopbackResponse cut = TLoopbackResponse::ClosedAfterHeaders("<html><body>never sent</body></html>");
    // A page without results gives 0, meaning not in the top hundred. An empty body, a connection
    // closed before the body and any non-200 status all give PositionFailed, even when the page
    // has a body.
    const TCase cases[] = {
        {"page without results", TLoopbackResponse::Ok(kHead + "<p>No results found.</p></body></html>"), 0},
        {"empty answer", TLoopbackResponse::Ok(""), PositionFailed},
        {"closed before the body", cut, PositionFailed},
        // A block page with a body measured nothing: not a lost ranking.
        {"block page", TLoopbackResponse::WithStatus(503, kHead + "<p>Unusual traffic.</p></body></html>"),
         PositionFailed},
        {"not found page", TLoopbackResponse::WithStatus(404, kHead + "<p>No such page.</p></body></html>"),
         PositionFailed},
    };
    for (const auto& engine : kEngines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(engine.name) + ", " + c.name);
            server.On(engine.endpoint, c.answer);
            pauses.Clear();
            EXPECT_EQ(engine.search(engine.templateOf(), "http://www.mysite.com/", "widgets"), c.position);
            // No pause is taken after these answers, including the page without results.
            EXPECT_THAT(pauses.Take(), IsEmpty());
        }
    }
}

// Only a whole page measures: the part of a page that came before the
// connection broke would leave the site's place unknown, yet read as a rank.
TEST_F(PositionsTest, APageCutOffMidTransferIsAFailureAndAWholeOneRanks)
{
    const std::string site = "http://www.mysite.com/";
    std::vector<std::string> urls;
    // The site is the sixth of eight results, so a whole page ranks it at 6.
    for (int i = 1; i <= 8; ++i)
        urls.push_back(i == 6 ? "http://www.mysite.com/page.html" : "http://site" + std::to_string(i) + ".example.com/");
    struct TCase {
        const char* name;
        bool chunked;
        bool closeDelimited;
        const char* cutBefore;  // the body ends before this result's URL; null: the page is whole
        int position;
    };
    // Whole pages rank the same whether their length is given, ended by closing the connection, or
    // chunked. Any cut fails, even one after the site's URL has already arrived.
    const TCase cases[] = {
        {"whole page", false, false, nullptr, 6},
        {"whole page ended by closing", false, true, nullptr, 6},
        {"whole page in chunks", true, false, nullptr, 6},
        {"cut before the site", false, false, "site3.example.com", PositionFailed},
        {"cut after the site", false, false, "site7.example.com", PositionFailed},
        {"chunks cut before the site", true, false, "site3.example.com", PositionFailed},
    };
    for (const auto& engine : kEngines) {
        const std::string page = ResultPage(engine, urls);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(engine.name) + ", " + c.name);
            TLoopbackResponse answer = TLoopbackResponse::Ok(page);
            answer.Chunked = c.chunked;
            // Sends the body in 200-byte chunks when chunked is set.
            answer.ChunkBytes = 200;
            answer.CloseDelimited = c.closeDelimited;
            if (c.cutBefore) {
                // Closes the connection at the byte where that result's URL starts, so the body
                // stops just before it.
                answer.CloseAtByte = page.find(c.cutBefore);
                ASSERT_NE(answer.CloseAtByte, std::string::npos);
            }
            server.On(engine.endpoint, answer);
            pauses.Clear();
            EXPECT_EQ(engine.search(engine.templateOf(), site, "widgets"), c.position);
            // A failed search takes no pause, while a ranked one takes exactly one.
            if (c.position == PositionFailed)
                EXPECT_THAT(pauses.Take(), IsEmpty());
            else
                EXPECT_THAT(pauses.Take(), ElementsAre(kPause));
        }
    }
}

TEST_F(PositionsTest, AMissingTemplateIsAFailureWithoutARequest)
{
    {
        // The cursor is scoped so that it is closed before the searches below read the table. The
        // row is the MSN position template.
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "engines");
        t.ApplyFilter("engine_name = 'msn' AND engine_setting = 'position_url'");
        ASSERT_FALSE(t.Eof());
        t.Delete();
    }
    // Deleting the row empties only MSN's template; Google's is unaffected.
    EXPECT_EQ(GetMSNPositionUrl(), "");
    EXPECT_NE(GetGooglePositionUrl(), "");
    for (const auto& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        // An empty template fails for every engine without making a request or taking a pause.
        EXPECT_EQ(engine.search("", "http://www.mysite.com/", "widgets"), PositionFailed);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_THAT(pauses.Take(), IsEmpty());
}

TEST_F(PositionsTest, ResultParsersGiveBareUrlsAndSayWhetherAPageCame)
{
    struct TCase {
        const TEngineCase& engine;
        bool (*parser)(const std::string&, std::vector<std::string>&);
        std::vector<std::string> expected;
    };
    // Parsers append bare URLs to the given list after what it already holds. The URL-less block
    // gives "" for Google and MSN. For Yahoo, the direct link in its URL-less block gives "http:".
    const TCase cases[] = {
        {kEngines[0], ParseGoogleResults, {"http://www.a.com/x?y=1", ""}},
        {kEngines[1], ParseYahooResults, {"http://www.a.com/x?y=1", "http:"}},
        {kEngines[2], ParseMSNResults, {"http://www.a.com/x?y=1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.name);
        std::string page = ResultPage(c.engine, {"http://www.a.com/x?y=1", ""});
        server.On("http://results.example.com/r", TLoopbackResponse::Ok(page));
        server.On("http://results.example.com/nothing", TLoopbackResponse::Ok(""));
        std::vector<std::string> list{"kept"};
        EXPECT_TRUE(c.parser("http://results.example.com/r", list));
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected);
        // An empty answer or an empty URL gives false and appends nothing, so the list keeps its
        // earlier size.
        EXPECT_FALSE(c.parser("http://results.example.com/nothing", list));
        EXPECT_FALSE(c.parser("", list));
        EXPECT_EQ(list.size(), expected.size());
    }
}

TEST_F(PositionsTest, GoogleLinkCountReadsTheNumberBetweenAboutAndResults)
{
    struct TCase {
        const char* name;
        std::string body;
        int count;
        int status = 0;
    };
    // The count is the number between "About" and "results" in the body. Commas, points and tags
    // around the number are dropped, so "12.5" reads as 125. Blanks alone, a missing word on
    // either side, words instead of digits, a value past 32 bits, or text only in the head all
    // give 0. No answer or an error status gives -1.
    const TCase cases[] = {
        {"comma thousands", "<body><div id=res>About 1,234,567 results (0.2 s)</div></body>", 1234567},
        {"bold number", "<body><p>About <b>1,230</b> results</p></body>", 1230},
        {"point thousands", "<body>About 1.234 results</body>", 1234},
        {"a fraction loses its point", "<body>About 12.5 results</body>", 125},
        {"only blanks between", "<body>About    results</body>", 0},
        {"no About", "<body>Your search did not match any documents. 5 results</body>", 0},
        {"no results after", "<body>About 55 pages</body>", 0},
        {"not a number", "<body>About many results</body>", 0},
        {"beyond 32 bits", "<body>About 9,999,999,999 results</body>", 0},
        {"only in the head", "<html><head><title>About 7 results</title></head><body>none</body></html>", 0},
        {"no answer", "", -1},
        {"block page", "<body>About 5 results</body>", -1, 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A status of 0 in the case means a plain 200 answer.
        server.On(kGoogle, c.status ? TLoopbackResponse::WithStatus(c.status, c.body) : TLoopbackResponse::Ok(c.body));
        server.ClearRequests();
        EXPECT_EQ(GetGoogleBacklinkCount("http://www.mysite.com/page.html"), c.count);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // The address is sent after an encoded "link:" prefix without further encoding, and
        // exactly one request is made each time.
        EXPECT_EQ(requests[0].Target, std::string(kGoogle) + "?hl=en&q=link%3ahttp://www.mysite.com/page.html");
    }
    EXPECT_THAT(pauses.Take(), IsEmpty());
}

TEST_F(PositionsTest, YahooInlinkCountReadsTheNumberInTheInlinksLabel)
{
    const std::string endpoint = "http://siteexplorer.search.yahoo.com/search";
    struct TCase {
        const char* name;
        std::string body;
        int count;
        int status = 0;
    };
    // The count is the number inside "Inlinks (...)" before a closing span. Separators and blanks
    // are dropped, so " 1.002 " reads as 1002. A missing label, an empty label or a missing span
    // gives 0, and no answer or an error status gives -1.
    const TCase cases[] = {
        {"separators", "<body><span class=\"btn\">Inlinks (12,345)</span></body>", 12345},
        {"blank inside", "<body><span>Inlinks ( 1.002 )</span></body>", 1002},
        {"no closing span", "<body><span>Inlinks (12)</b></body>", 0},
        {"no label", "<body><span>Pages (12)</span></body>", 0},
        {"empty label", "<body><span>Inlinks ()</span></body>", 0},
        {"no answer", "", -1},
        {"error page", "<body><span>Inlinks (12)</span></body>", -1, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On(endpoint, c.status ? TLoopbackResponse::WithStatus(c.status, c.body) : TLoopbackResponse::Ok(c.body));
        server.ClearRequests();
        EXPECT_EQ(GetYahooBacklinkCount("http://www.mysite.com/"), c.count);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // The query sends the site as typed, followed by fixed options.
        EXPECT_EQ(requests[0].Target, endpoint + "?p=http://www.mysite.com/&bwmf=u&bwms=p&fr2=seo-rd-se&bwm=i");
    }
}

TEST_F(PositionsTest, ACountAnswerCutOffMidTransferIsNoAnswer)
{
    const std::string google = "<html><body><div id=res>About 1,234 results</div><p>more</p></body></html>";
    const std::string yahoo = "<html><body><span class=\"btn\">Inlinks (5,678)</span><p>more</p></body></html>";
    struct TCase {
        const char* name;
        int (*count)(const std::string&);
        const char* endpoint;
        const std::string& body;
        const char* cutBefore;  // null: the answer is whole
        int expected;
    };
    // Any cut gives -1, even one after the whole number has arrived.
    const TCase cases[] = {
        {"Google, whole", GetGoogleBacklinkCount, kGoogle, google, nullptr, 1234},
        {"Google, cut inside the number", GetGoogleBacklinkCount, kGoogle, google, "234 results", -1},
        {"Google, cut after the number", GetGoogleBacklinkCount, kGoogle, google, "<p>more", -1},
        {"Yahoo, whole", GetYahooBacklinkCount, "http://siteexplorer.search.yahoo.com/search", yahoo, nullptr, 5678},
        {"Yahoo, cut inside the number", GetYahooBacklinkCount, "http://siteexplorer.search.yahoo.com/search", yahoo,
         "678)", -1},
        {"Yahoo, cut after the number", GetYahooBacklinkCount, "http://siteexplorer.search.yahoo.com/search", yahoo,
         "<p>more", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackResponse answer = TLoopbackResponse::Ok(c.body);
        if (c.cutBefore) {
            // The connection closes at the first byte of the given text, so the answer ends just
            // before it.
            answer.CloseAtByte = c.body.find(c.cutBefore);
            ASSERT_NE(answer.CloseAtByte, std::string::npos);
        }
        server.On(c.endpoint, answer);
        EXPECT_EQ(c.count("http://www.mysite.com/"), c.expected);
    }
}

TEST_F(PositionsTest, ANumberOnThePageThatReadsAsMinusOneIsNoCount)
{
    // -1 stands for a failed query; a page must never produce it.
    server.On(kGoogle, TLoopbackResponse::Ok("<body>About -1 results</body>"));
    // The page shows "-1", which would read as a failed query; the count must come back as 0
    // instead.
    EXPECT_EQ(GetGoogleBacklinkCount("http://www.mysite.com/"), 0);
}
