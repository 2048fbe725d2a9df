// The banned-site check: the page read on the main thread, its outgoing links
// rated by the slot-5 worker, with the loopback server standing in for the
// page, the rank endpoint and the engine's count query.
#include "AnalyzeTestSupport.h"
#include "ListViewReaders.h"
#include "SectionFormTest.h"
#include "myListView.h"
#include "uBannedCheckWorker.h"
#include "uFormAnalyze.h"
#include "uPageRank.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

// Drives the banned-site check from the form down to the wire. ServeSites puts one page on the
// loopback server that links to each given site, and routes rank and count queries to canned
// answers keyed by the link parsed back out of each query string. Check types a URL and clicks the
// button; the slot-5 worker then asks both endpoints about every outgoing link, and after WaitIdle
// the tests compare rows, request order, recorded pauses and control states. BannedRating,
// QueryPageRank and QueryIndexedPageCount are also called directly, to pin how a missing answer
// differs from a zero one.
const char* const PageUrl = "http://www.mysite.com/links.html";
const char* const RankEndpoint = "http://toolbarqueries.google.com/search";
const char* const CountEndpoint = "http://www.google.com/search";

TLoopbackResponse Rank(const std::string& rank)
{
    // A plain-text rank answer whose body is the prefix followed by the figure, so Rank("3") sends
    // "Rank_1:1:3" and Rank("") sends the prefix alone.
    return TLoopbackResponse::Ok("Rank_1:1:" + rank, "text/plain");
}

TLoopbackResponse Count(const std::string& count)
{
    // The title carries a different "About 9 results" figure, so an expected count such as "1250"
    // shows the figure is taken from the stats div and not from the first "About" in the body.
    return TLoopbackResponse::Ok("<html><head><title>site: - About 9 results</title></head><body>"
                                 "<div id=\"stats\">About " + count + " results</div></body></html>");
}

// A count answer that breaks off `keep` bytes after the start of the figure,
// its length promised by Content-Length or by chunks.
TLoopbackResponse CountCut(const std::string& figure, std::size_t keep, bool chunked)
{
    TLoopbackResponse answer = Count(figure);
    answer.Chunked = chunked;
    answer.ChunkBytes = 16;
    // The cut offset is the start of "About <figure>" plus the 6 bytes of "About " plus keep; for
    // figure "1,234" and keep 1 the client receives "About 1" and nothing more, and keep 5 stops
    // right after "1,234" and before " results".
    answer.CloseAtByte = answer.Body.find("About " + figure) + 6 + keep;
    return answer;
}

// What the two services answer for one linked URL.
struct TSite {
    // Used twice: as the href written into the page and as the key that the two request handlers
    // look up after parsing a query.
    std::string link;
    TLoopbackResponse rank;
    TLoopbackResponse count;
};

std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return "";
    const size_t begin = start + from.size();
    const size_t end = to.empty() ? std::string::npos : text.find(to, begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

class BannedCheckTest : public TSectionFormTest<TformAnalyze> {
protected:
    // The page links to each site in order, to its own domain and to a picture.
    void ServeSites(const std::vector<TSite>& sites)
    {
        // The first link points to the page's own domain, which the check has to leave out of its
        // list.
        std::string page = "<html><body><a href=\"http://www.mysite.com/about.html\">home</a>";
        // The map is held by a shared_ptr so the handler lambdas, captured by value, keep it alive
        // after this function returns.
        auto answers = std::make_shared<std::map<std::string, std::pair<TLoopbackResponse, TLoopbackResponse>>>();
        for (const TSite& site : sites) {
            page += "<p><a href=\"" + site.link + "\">" + site.link + "</a> <img src=\"http://pics.example.net/a.png\">";
            // emplace keeps the first entry when a link is repeated, so each link has exactly one
            // pair of answers.
            answers->emplace(site.link, std::make_pair(site.rank, site.count));
        }
        server.On(PageUrl, TLoopbackResponse::Ok(page + "</body></html>"));
        server.OnRequest(RankEndpoint, [answers](const TLoopbackRequest& request) {
            // The rank query's link is everything after "&q=info:"; a link with no entry gets a
            // 404, which the worker treats as no answer.
            auto found = answers->find(Between(request.Query, "&q=info:", ""));
            return found == answers->end() ? TLoopbackResponse::WithStatus(404, "") : found->second.first;
        });
        server.OnRequest(CountEndpoint, [answers](const TLoopbackRequest& request) {
            // The count query's link sits between "q=site:" and "&hl=en".
            auto found = answers->find(Between(request.Query, "q=site:", "&hl=en"));
            return found == answers->end() ? TLoopbackResponse::WithStatus(404, "") : found->second.second;
        });
    }
    // Every link gets rank 2 and count 10, which the later cancel and close tests expect to see
    // rated "Low".
    void ServeLinks(const std::vector<std::string>& links)
    {
        std::vector<TSite> sites;
        for (const std::string& link : links)
            sites.push_back({link, Rank("2"), Count("10")});
        ServeSites(sites);
    }
    // Returns as soon as the click is handled; the worker runs on, so callers wait with WaitIdle
    // or watch the gate.
    void Check(const std::string& url = PageUrl)
    {
        form->editBannedUrl->setText(QString::fromStdString(url));
        form->btnCheckBanned->click();
    }
    // The links whose rank (or count) the services were asked for, in order.
    std::vector<std::string> Asked(const char* endpoint) const
    {
        std::vector<std::string> links;
        for (const auto& r : server.RequestsTo(endpoint))
            links.push_back(endpoint == std::string(RankEndpoint) ? Between(r.Query, "&q=info:", "")
                                                                  : Between(r.Query, "q=site:", "&hl=en"));
        return links;
    }
    // An idle banned tab also has its stop flag set, so a flag left false here means the check is
    // still marked as running.
    void ExpectIdleControls()
    {
        EXPECT_TRUE(form->btnCheckBanned->isEnabled());
        EXPECT_FALSE(form->btnCancelBanned->isEnabled());
        EXPECT_TRUE(form->Jobs->BannedInfo.stop);
    }
    std::vector<std::string> Links() const
    {
        // BannedList is shared with the worker thread, so it is copied out under WorkerLock.
        std::lock_guard<std::mutex> hold(form->Jobs->WorkerLock);
        return form->Jobs->BannedList;
    }
};

}  // namespace

TEST(BannedRating, FollowsRankAndIndexedPagesAndNeverCallsASilentServiceHigh)
{
    struct TCase {
        const char* rank;
        bool rankAnswered;
        int indexed;
        bool countAnswered;
        const char* rating;
    };
    // Both figures answered and zero gives High, one nonzero gives Medium, both nonzero gives Low;
    // any unanswered query gives Unknown whatever its figures say, e.g. rank "0" unanswered with
    // 250 pages is Unknown, not Medium.
    const TCase cases[] = {
        {"0", true, 0, true, "High"},      {"0", true, 250, true, "Medium"}, {"3", true, 0, true, "Medium"},
        {"3", true, 250, true, "Low"},     {"10", true, 1, true, "Low"},     {"0", false, 0, true, "Unknown"},
        {"0", true, 0, false, "Unknown"},  {"0", false, 0, false, "Unknown"}, {"0", false, 250, true, "Unknown"},
        {"3", true, 0, false, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rank) + (c.rankAnswered ? "" : " (no answer) ") + std::to_string(c.indexed) +
                     (c.countAnswered ? "" : " (no answer)"));
        EXPECT_EQ(BannedRating(c.rank, c.rankAnswered, c.indexed, c.countAnswered), c.rating);
    }
}

TEST_F(BannedCheckTest, QueriesTellAMissingAnswerFromAZeroAnswer)
{
    struct TCase {
        const char* name;
        TLoopbackResponse response;
        bool rankAnswered;
        std::string rank;
        bool countAnswered;
        int count;
    };
    // The same body is served on both endpoints, so one response feeds both parsers: "About 1,250
    // results:7" yields rank 7 and count 1250, and a 404 still leaves rank "4" in the out value
    // while reporting no answer.
    const TCase cases[] = {
        {"zero rank and count", TLoopbackResponse::Ok("Rank_1:1:0 About 0 results"), true, "0", true, 0},
        {"unreadable page", TLoopbackResponse::Ok("<html><body>Sorry</body></html>"), true, "0", true, 0},
        {"server error page", TLoopbackResponse::WithStatus(500, "<html>Server Error</html>"), false, "0", false, 0},
        {"404 page", TLoopbackResponse::WithStatus(404, "Rank_1:1:4"), false, "4", false, 0},
        {"read figures", TLoopbackResponse::Ok("About 1,250 results:7"), true, "7", true, 1250},
        // The rank service's way of saying "no rank"; a results page is never empty.
        {"empty body", TLoopbackResponse::Ok(""), true, "0", false, 0},
        {"blanks only", TLoopbackResponse::Ok(" \r\n "), true, "0", false, 0},
        {"empty error", TLoopbackResponse::WithStatus(503, ""), false, "0", false, 0},
        {"host closes", TLoopbackResponse::ClosedAfterHeaders("never sent"), false, "0", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On(RankEndpoint, c.response);
        server.On(CountEndpoint, c.response);
        // Seeding "x" and -1 shows that both queries overwrite their out value even when they
        // report no answer.
        std::string rank = "x";
        int count = -1;
        EXPECT_EQ(QueryPageRank("http://a.example.net/", rank), c.rankAnswered);
        EXPECT_EQ(rank, c.rank);
        // The Get forms must return exactly what the Query forms leave in their out value,
        // including in the unanswered cases.
        EXPECT_EQ(rank, GetPageRank("http://a.example.net/"));
        EXPECT_EQ(QueryIndexedPageCount("http://a.example.net/", count), c.countAnswered);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(count, GetIndexedPageCount("http://a.example.net/"));
    }
}

// The part of a count that came before the connection broke reads as
// another number ("About 1" of "About 1,234"): only a whole answer counts.
TEST_F(BannedCheckTest, ACountAnswerCutOffMidTransferIsNoAnswer)
{
    struct TCase {
        const char* name;
        TLoopbackResponse response;
        bool answered;
        int count;
    };
    TLoopbackResponse closed = Count("1,234");
    // A whole body whose end is marked only by the connection closing must still count as
    // answered.
    closed.CloseDelimited = true;
    TLoopbackResponse chunks = Count("1,234");
    chunks.Chunked = true;
    chunks.ChunkBytes = 16;
    // A cut inside the figure or right after it both report no answer with count 0, with either
    // length framing.
    const TCase cases[] = {
        {"whole", Count("1,234"), true, 1234},
        {"whole, ended by closing", closed, true, 1234},
        {"whole, in chunks", chunks, true, 1234},
        {"cut inside the number", CountCut("1,234", 1, false), false, 0},
        {"cut after the number", CountCut("1,234", 5, false), false, 0},
        {"chunks cut inside the number", CountCut("1,234", 3, true), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On(CountEndpoint, c.response);
        int count = -1;
        EXPECT_EQ(QueryIndexedPageCount("http://a.example.net/", count), c.answered);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(GetIndexedPageCount("http://a.example.net/"), c.count);
    }
}

TEST_F(BannedCheckTest, EveryOutgoingLinkGetsARatedRowInPageOrder)
{
    // The sites cover every rating and every way a rank or count answer can fail.
    const std::vector<TSite> sites = {
        {"http://high.example.net/", Rank(""), TLoopbackResponse::Ok("<html><body>No results</body></html>")},
        {"http://zero.example.net/index.html", Rank("0"), Count("0")},
        {"http://norank.example.net/a.html", Rank("0"), Count("250")},
        {"http://noindex.example.net/", Rank("3"), Count("0")},
        {"http://low.example.net/dir/", Rank("3"), Count("1,250")},
        {"http://errorpage.example.net/x.php", TLoopbackResponse::WithStatus(500, "<html>Error</html>"), Count("40")},
        {"http://missingcount.example.net/", Rank("0"),
         TLoopbackResponse::WithStatus(404, "<html><body>Not Found</body></html>")},
        {"http://silentrank.example.net/", TLoopbackResponse::ClosedAfterHeaders("never sent"), Count("250")},
        {"http://emptyrank.example.net/", TLoopbackResponse::Ok(""), Count("0")},
        {"http://silentcount.example.net/", Rank("5"), TLoopbackResponse::ClosedAfterHeaders("never sent")},
        {"http://emptycount.example.net/", Rank("0"), TLoopbackResponse::WithStatus(404, "")},
        {"http://cutcount.example.net/", Rank("3"), CountCut("1,234", 1, false)},
        {"http://chunkcutcount.example.net/", Rank("0"), CountCut("1,234", 3, true)},
    };
    ServeSites(sites);
    // A stale row from an earlier check; the expected rows lack it, so starting a check empties
    // the list first.
    form->lvBanned->AddItem("http://old.example.net/", {"Low", "4", "9", "", ""});
    Check("  http://www.mysite.com/links.html ");
    EXPECT_FALSE(form->btnCheckBanned->isEnabled());
    EXPECT_TRUE(form->btnCancelBanned->isEnabled());
    ASSERT_TRUE(WaitIdle());

    // An unanswered figure shows as an empty cell, a count such as "1,250" shows as "1250", and
    // the last two columns stay empty.
    const std::vector<TRow> expected = {
        {"http://high.example.net/", "High", "0", "0", "", ""},
        {"http://zero.example.net/index.html", "High", "0", "0", "", ""},
        {"http://norank.example.net/a.html", "Medium", "0", "250", "", ""},
        {"http://noindex.example.net/", "Medium", "3", "0", "", ""},
        {"http://low.example.net/dir/", "Low", "3", "1250", "", ""},
        {"http://errorpage.example.net/x.php", "Unknown", "", "40", "", ""},
        {"http://missingcount.example.net/", "Unknown", "0", "", "", ""},
        {"http://silentrank.example.net/", "Unknown", "", "250", "", ""},
        {"http://emptyrank.example.net/", "High", "0", "0", "", ""},
        {"http://silentcount.example.net/", "Unknown", "5", "", "", ""},
        {"http://emptycount.example.net/", "Unknown", "0", "", "", ""},
        {"http://cutcount.example.net/", "Unknown", "3", "", "", ""},
        {"http://chunkcutcount.example.net/", "Unknown", "0", "", "", ""},
    };
    EXPECT_EQ(Rows(form->lvBanned), expected);
    std::vector<std::string> links;
    for (const TSite& site : sites)
        links.push_back(site.link);
    EXPECT_EQ(Links(), links) << "own links and pictures left out";
    EXPECT_EQ(Asked(RankEndpoint), links);
    EXPECT_EQ(Asked(CountEndpoint), links);
    EXPECT_EQ(server.Requests().front().Target, PageUrl) << "the page is read first, as typed but trimmed";
    // After a full run the job's index equals the number of rated links.
    EXPECT_EQ(form->Jobs->BannedInfo.index, static_cast<int>(links.size()));

    // One pause per link, each from 1500 up to 3999 ms.
    const std::vector<int> pauses = pauseRecorder.Pauses();
    EXPECT_EQ(pauses.size(), links.size());
    for (int ms : pauses)
        EXPECT_TRUE(ms >= 1500 && ms < 4000) << ms;
    EXPECT_EQ(Status(form->sbImportLinks), "Done.");
    ExpectIdleControls();
    EXPECT_TRUE(dialogs.Shown().empty());

    // Every row is checkable and the PR column is right-aligned.
    for (int i = 0; i < form->lvBanned->ItemCount(); ++i)
        EXPECT_TRUE(form->lvBanned->Item(i)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(form->lvBanned->Item(0)->textAlignment(TTabBannedCheck::ColBannedPR) & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(BannedCheckTest, AMissingUrlIsRefusedWithTheListEmptied)
{
    for (const char* text : {"", "   ", "http://", "  http://  "}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        dialogs.Clear();
        form->lvBanned->AddItem("http://old.example.net/", {"Low", "4", "9", "", ""});
        form->sbImportLinks->showMessage("Done.");
        Check(text);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Message);
        EXPECT_EQ(dialogs.Shown()[0].text, "Please enter the url!");
        // The refusal empties the list and clears the status, and no request is made.
        EXPECT_EQ(form->lvBanned->ItemCount(), 0);
        EXPECT_EQ(Status(form->sbImportLinks), "");
        ExpectIdleControls();
        EXPECT_TRUE(Idle());
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(BannedCheckTest, APageThatCannotBeReadSaysSoAndOneWithoutLinksIsDone)
{
    const std::string noPage = std::string("The page ") + PageUrl + " could not be downloaded.";
    TLoopbackResponse ownOnly = TLoopbackResponse::Ok(
        "<a href=\"http://www.mysite.com/a.html\">a</a> <a href=\"http://blog.mysite.com/\">b</a>");
    struct TCase {
        const char* name;
        TLoopbackResponse page;
        std::string message;  // '' when the check runs to "Done."
    };
    // A 404 that carries a linked body still fails the read, and so does an empty 200 body.
    const TCase cases[] = {
        {"404 with an error page",
         TLoopbackResponse::WithStatus(404, "<html><body><a href=\"http://help.example.net/\">help</a></body></html>"),
         noPage},
        {"links to its own domain only", ownOnly, ""},
        {"404 without a body", TLoopbackResponse::WithStatus(404, ""), noPage},
        {"empty body", TLoopbackResponse::Ok(""), noPage},
        {"host closes", TLoopbackResponse::ClosedAfterHeaders("never sent"), noPage},
    };
    // Registers the rank and count handlers with no entries, so any link that slipped through
    // would get a 404; the page answer is replaced per case.
    ServeLinks({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        server.ClearRequests();
        server.On(PageUrl, c.page);
        Check();
        if (c.message.empty()) {
            ASSERT_TRUE(WaitIdle());
            EXPECT_TRUE(dialogs.Shown().empty());
            EXPECT_EQ(Status(form->sbImportLinks), "Done.");
        } else {
            EXPECT_TRUE(Idle()) << "no worker for a page that never came";
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Message);
            EXPECT_EQ(dialogs.Shown()[0].text, c.message);
            EXPECT_EQ(Status(form->sbImportLinks), c.message);
        }
        EXPECT_EQ(form->lvBanned->ItemCount(), 0);
        EXPECT_TRUE(Links().empty());
        // A single request proves neither endpoint was asked about any link.
        EXPECT_EQ(server.RequestCount(), 1u) << "only the page";
        ExpectIdleControls();
    }

    // The bare scheme in capitals is no refusal: it is read as typed and fails.
    dialogs.Clear();
    Check("HTTP://");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    // The message repeats the URL exactly as typed.
    EXPECT_EQ(dialogs.Shown()[0].text, "The page HTTP:// could not be downloaded.");
    ExpectIdleControls();
}

TEST_F(BannedCheckTest, ACheckWhoseWorkerCannotStartReturnsToIdleAtOnce)
{
    ServeLinks({"http://a.example.net/", "http://b.example.net/"});
    // With thread start failing, the click has to restore idle controls itself and report on the
    // status bar.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    Check();
    EXPECT_TRUE(Idle());
    ExpectIdleControls();
    EXPECT_EQ(Status(form->sbImportLinks), "The check could not be started.");
    TWorkerSlots::SetThreadStartFailsForTesting(false);
    // Runs any queued messages before confirming that no rank request was made.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Asked(RankEndpoint).empty());

    // And the next check runs.
    Check();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form->lvBanned->ItemCount(), 2);
    EXPECT_EQ(Status(form->sbImportLinks), "Done.");
}

TEST_F(BannedCheckTest, CancelEndsTheWorkerBeforeItsNextLinkAndKeepsTheRows)
{
    const std::vector<std::string> links = {"http://a.example.net/", "http://b.example.net/", "http://c.example.net/"};
    ServeLinks(links);
    // Holding the rank request of the second link lets the first link finish while the worker is
    // blocked on the second.
    const std::string held = RankRequestUrl(links[1]);
    Gate(held);
    Check();
    EXPECT_EQ(Status(form->sbImportLinks), "Checking...");
    ASSERT_TRUE(server.WaitForHeld(held, 1, 5000));
    ASSERT_TRUE(WaitUntil([&] { return form->lvBanned->ItemCount() == 1; }));
    EXPECT_EQ(Status(form->sbImportLinks), "Analyzing: " + links[0]);

    // Cancel only sets the stop flag; the check button stays disabled until the worker's end is
    // handled.
    form->btnCancelBanned->click();
    EXPECT_FALSE(form->btnCancelBanned->isEnabled());
    EXPECT_TRUE(form->Jobs->BannedInfo.stop);
    EXPECT_FALSE(form->btnCheckBanned->isEnabled()) << "busy until the worker has ended";
    server.OpenGate(held);
    ASSERT_TRUE(WaitIdle());

    // The link in hand when cancel came is finished and posted; the third link is never asked
    // about.
    EXPECT_EQ(Rows(form->lvBanned),
              (std::vector<TRow>{{links[0], "Low", "2", "10", "", ""}, {links[1], "Low", "2", "10", "", ""}}));
    EXPECT_EQ(Asked(RankEndpoint), (std::vector<std::string>{links[0], links[1]}));
    EXPECT_EQ(Links(), links) << "the worker never changes the list";
    EXPECT_EQ(Status(form->sbImportLinks), "Done.");
    ExpectIdleControls();
}

TEST_F(BannedCheckTest, ClosingOrDestroyingTheFormEndsTheWorkerAfterTheLinkInHand)
{
    const std::vector<std::string> links = {"http://a.example.net/", "http://b.example.net/"};
    ServeLinks(links);
    // Holds the first link's rank request so the form is closed or deleted while the worker is
    // mid-request.
    const std::string held = RankRequestUrl(links[0]);
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        // Clears the recorded requests so Asked counts only this round.
        server.ClearRequests();
        Gate(held);
        Check();
        ASSERT_TRUE(server.WaitForHeld(held, 1, 5000));
        // A weak_ptr observes the shared job state, which outlives a deleted form until the worker
        // releases it.
        std::weak_ptr<TAnalyzeJobs> jobs = form->Jobs;

        QElapsedTimer clock;
        clock.start();
        if (destroy) {
            delete form;
            form = nullptr;
        } else {
            EXPECT_TRUE(form->close());
            EXPECT_FALSE(Idle()) << "nothing waited for the worker in its request";
            EXPECT_TRUE(Links().empty());
            EXPECT_TRUE(form->Jobs->BannedInfo.stop);
        }
        // Closing or deleting must not wait for the held request.
        EXPECT_LT(clock.elapsed(), 1000);
        server.OpenGate(held);

        if (destroy) {
            // Expiry means the worker released its reference and ended with no form to post to.
            EXPECT_TRUE(WaitUntil([&] { return jobs.expired(); }, 10000));
            QCoreApplication::processEvents();
        } else {
            ASSERT_TRUE(WaitIdle());
            // What the worker had in hand was posted and still shows.
            EXPECT_EQ(Rows(form->lvBanned), (std::vector<TRow>{{links[0], "Low", "2", "10", "", ""}}));
            EXPECT_EQ(Status(form->sbImportLinks), "Done.");
            delete form;
            // A fresh form for the next round, since the closed one has served its purpose.
            form = new TformAnalyze;
        }
        EXPECT_EQ(Asked(RankEndpoint), std::vector<std::string>{links[0]});
        EXPECT_EQ(Asked(CountEndpoint), std::vector<std::string>{links[0]});
    }
    // The destroy round leaves form null, so the fixture gets a new form before teardown.
    form = new TformAnalyze;
}
