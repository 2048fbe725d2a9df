// The Maintain workers without the form: the links of an imported page, the
// descriptions of the linked pages, the partner check, and a worker whose
// form goes away while it downloads. Outside pages come from the loopback
// server's proxy mode.
#include "LoopbackHttpServer.h"
#include "PauseRecorder.h"
#include "ProxyEnvironment.h"
#include "ScriptedDialogs.h"  // WaitUntil
#include "WorkerEventCollector.h"
#include "uMaintainWorkers.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>


namespace {

// One worker event, flattened into plain values so that whole sequences can be compared with
// EXPECT_EQ through the defaulted operator==. Fields that an event kind does not fill keep their
// defaults, so a found or details event always carries found -1 and linkId 0.
struct TPosted {
    int code = 0;
    TWorkerToken token = 0;
    std::string url, text;  // code 2: the anchor text; code 3: the description
    // -1 means no partner result; the partner checks in these tests post only 0 or 1.
    int found = -1, linkId = 0;
    bool operator==(const TPosted&) const = default;
};

// Stands in for the form: keeps a copy of everything the workers post.
class TCollector : public TWorkerEventCollector<TPosted> {
protected:
    // Tries the three record types in turn and copies the fields the tests compare. An event that
    // carries none of them keeps only its code and token.
    TPosted Read(const TWorkerEvent& w) override
    {
        TPosted p;
        p.code = w.Code();
        p.token = w.Token();
        if (auto* f = w.As<TFoundRecord>()) {
            p.url = f->url;
            p.text = f->title;
        } else if (auto* d = w.As<TDetailsRecord>()) {
            // A details record carries the page URL in str2 and its description in str3, as the
            // details test's expectations show.
            p.url = d->str2;
            p.text = d->str3;
        } else if (auto* r = w.As<TLinkPartnerRecord>()) {
            p.url = r->url;
            p.found = r->found;
            p.linkId = r->link_id;
        }
        return p;
    }
};

// gtest uses this to print both sides when a comparison of posted events fails.
void PrintTo(const TCollector::TPosted& p, std::ostream* out)
{
    *out << "{code " << p.code << ", token " << p.token << ", " << p.url << ", '" << p.text << "', found " << p.found
         << ", link " << p.linkId << "}";
}

// Builders for expected events. Each fixes the token its test hands to the worker: 5 for the
// import, 6 for details, 7 for the partner check, so a wrong token shows up as a mismatch.
TCollector::TPosted Found(const std::string& url, const std::string& anchor)
{
    return {wcLinkFound, 5, url, anchor};
}
TCollector::TPosted Details(const std::string& url, const std::string& description)
{
    return {wcLinkDetails, 6, url, description};
}
TCollector::TPosted Partner(int linkId, const std::string& url, int found)
{
    // Partner events carry no text, so the empty string matches what Read leaves in p.text.
    return {wcPartnerResult, 7, url, "", found, linkId};
}

std::string Described(const std::string& text)
{
    // The blanks inside the content attribute let the tests see that the posted description is
    // trimmed: Described("Site A") must post "Site A".
    return "<html><head><meta name=\"description\" content=\" " + text + " \"></head><body>x</body></html>";
}

// Host of the page being imported; links back to this host are left out of the import.
const std::string LinkPage = "http://www.linkpage.example.com/links.html";

class MaintainWorkerTest : public ::testing::Test {
protected:
    // Every test in this fixture ends by checking that no worker called for a pause.
    void TearDown() override { EXPECT_TRUE(pauses.Pauses().empty()) << "the Maintain workers never pause"; }
    // Each jobs object posts into the fixture's collector.
    TMaintainJobsPtr Jobs() { return std::make_shared<TMaintainJobs>(&collector); }
    std::vector<TCollector::TPosted> Import(const std::string& url)
    {
        auto jobs = Jobs();
        jobs->ImportInfo.url = url;
        // Runs the import worker on the calling thread with token 5 and returns once it is done.
        // TakeDelivered then hands over and clears what was posted, which is why a loop over cases
        // sees only each case's own events.
        ImportLinksThreadProc(jobs, 5);
        return collector.TakeDelivered();
    }

    TPauseRecorder pauses;
    // The server is declared before the proxy because the proxy is built from server.BaseUrl(),
    // and members are constructed in declaration order.
    TLoopbackHttpServer server;
    TProxyEnvironment proxy{server.BaseUrl()};
    TCollector collector;
};

}  // namespace

TEST_F(MaintainWorkerTest, ImportPostsEveryOutsideLinkOnceInPageOrderWithItsAnchorText)
{
    // Five anchors, one of them to the imported page's own host and one repeating Zeta's URL in
    // upper case, so three are expected.
    server.On(LinkPage, TLoopbackResponse::Ok("<html><body>"
                                              "<a href=\"http://www.zeta.example.org/\">  Zeta  site </a>"
                                              "<a href=\"http://www.linkpage.example.com/about.html\">Ours</a>"
                                              "<a href=\"http://www.alpha.example.org/a.html\">Alpha</a>"
                                              "<a href=\"HTTP://WWW.ZETA.EXAMPLE.ORG/\">Zeta again</a>"
                                              "<a href=\"http://www.bar.example.org/\">B\xc3\xa4r</a>"
                                              "</body></html>"));
    // Expected: the own-host link and the case-only duplicate are dropped, and first-seen order is
    // kept. Anchors are trimmed at the ends, with inner blanks and non-ASCII bytes left as they
    // are.
    EXPECT_EQ(Import(LinkPage), (std::vector<TCollector::TPosted>{
                                    Found("http://www.zeta.example.org/", "Zeta  site"),
                                    Found("http://www.alpha.example.org/a.html", "Alpha"),
                                    Found("http://www.bar.example.org/", "B\xc3\xa4r"),
                                }));
    // Only the link page is fetched; the import does not visit the links it finds.
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(MaintainWorkerTest, AnImportPageIsTakenAsItArrives)
{
    const std::string links = "<a href=\"http://www.one.example.org/\">One</a>";
    struct TCase {
        const char* name;
        TLoopbackResponse page;
        std::vector<TCollector::TPosted> posted;
    };
    const TCase cases[] = {
        // An error page is a page like any other.
        {"404", TLoopbackResponse::WithStatus(404, links), {Found("http://www.one.example.org/", "One")}},
        {"empty body", TLoopbackResponse::Ok(""), {}},
        {"host closes", TLoopbackResponse::ClosedAfterHeaders(links), {}},
        {"no outside link", TLoopbackResponse::Ok("<a href=\"/local.html\">Local</a>"), {}},
    };
    // Each case rebinds the same URL, so responses do not carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On(LinkPage, c.page);
        EXPECT_EQ(Import(LinkPage), c.posted);
    }
}

TEST_F(MaintainWorkerTest, DetailsGiveEachQueuedPageItsDescriptionOrNoDescription)
{
    server.On("http://www.a.example.org/", TLoopbackResponse::Ok(Described("Site A")));
    server.On("http://www.gone.example.org/", TLoopbackResponse::WithStatus(404, "<html>gone</html>"));
    server.On("http://www.empty.example.org/", TLoopbackResponse::Ok(""));
    server.On("http://www.closes.example.org/", TLoopbackResponse::ClosedAfterHeaders(Described("never seen")));
    auto jobs = Jobs();
    // The first URL has blanks around it, and the posted URL is trimmed.
    jobs->ImportQueue = {" http://www.a.example.org/ ", "http://www.gone.example.org/",
                         "http://www.empty.example.org/", "http://www.closes.example.org/"};
    LinkDetailsThreadProc(jobs, 6);
    // The worker takes entries off the queue until it is empty.
    EXPECT_TRUE(jobs->ImportQueue.empty());
    // Every page that gives no description, whether a 404, an empty body or a cut connection, is
    // posted with the text "No description".
    EXPECT_EQ(collector.TakeDelivered(), (std::vector<TCollector::TPosted>{
                                       Details("http://www.a.example.org/", "Site A"),
                                       Details("http://www.gone.example.org/", "No description"),
                                       Details("http://www.empty.example.org/", "No description"),
                                       Details("http://www.closes.example.org/", "No description"),
                                   }));
}

TEST_F(MaintainWorkerTest, PartnerCheckRatesEachQueuedPageForItsOwnLink)
{
    // The upper-case link on the page still counts, since the match ignores case and our_url has
    // no trailing slash.
    server.On("http://www.caps.example.org/l.html", TLoopbackResponse::Ok("<a href=\"HTTP://WWW.MYSITE.COM/\">"));
    server.On("http://www.other.example.org/l.html", TLoopbackResponse::Ok("http://www.othersite.com/"));
    server.On("http://www.gone.example.org/l.html", TLoopbackResponse::WithStatus(404, "Not Found"));
    server.On("http://www.closes.example.org/l.html", TLoopbackResponse::ClosedAfterHeaders("http://www.mysite.com/"));
    auto jobs = Jobs();
    jobs->CheckInfo.our_url = "http://www.mysite.com";
    // One page twice, for two links: fetched and rated for each.
    jobs->CheckQueue = {{11, " http://www.caps.example.org/l.html "},
                        {12, "http://www.other.example.org/l.html"},
                        {13, "http://www.gone.example.org/l.html"},
                        {14, "http://www.closes.example.org/l.html"},
                        {15, "http://www.caps.example.org/l.html"}};
    PartnerCheckThreadProc(jobs, 7);
    EXPECT_TRUE(jobs->CheckQueue.empty());
    // found is 1 only where the page mentions our URL. The 404 and the cut connection post 0
    // rather than nothing.
    EXPECT_EQ(collector.TakeDelivered(), (std::vector<TCollector::TPosted>{
                                       Partner(11, "http://www.caps.example.org/l.html", 1),
                                       Partner(12, "http://www.other.example.org/l.html", 0),
                                       Partner(13, "http://www.gone.example.org/l.html", 0),
                                       Partner(14, "http://www.closes.example.org/l.html", 0),
                                       Partner(15, "http://www.caps.example.org/l.html", 1),
                                   }));
    // Five requests for five entries: the repeated page is fetched again.
    EXPECT_EQ(server.RequestCount(), 5u);
}

TEST_F(MaintainWorkerTest, StoppedWorkersTakeNothing)
{
    auto jobs = Jobs();
    jobs->ImportQueue = {"http://www.a.example.org/"};
    jobs->CheckQueue = {{1, "http://www.b.example.org/"}};
    // Both stop flags are set before the workers start, so each returns before taking an entry.
    // The queues keep their sizes, and nothing is requested or posted.
    jobs->ImportInfo.stop = true;
    jobs->CheckInfo.stop = true;
    LinkDetailsThreadProc(jobs, 1);
    PartnerCheckThreadProc(jobs, 2);
    EXPECT_EQ(jobs->ImportQueue.size(), 1u);
    EXPECT_EQ(jobs->CheckQueue.size(), 1u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(collector.TakeDelivered().empty());
}

TEST_F(MaintainWorkerTest, AWorkerWhoseFormIsGoneEndsOnItsOwn)
{
    // The receiver, the slot table and the form's hold on the shared state go
    // away while the worker sits in a download; it finishes the page in hand,
    // posts into the detached channel and frees the shared state last.
    const std::string first = "http://www.first.example.org/l.html";
    server.On(first, TLoopbackResponse::Ok("http://www.mysite.com/"));
    // The gate holds the first response, so the worker stays in the middle of its download while
    // everything else is torn down.
    server.Gate(first);
    auto receiver = std::make_unique<TCollector>();
    auto jobs = std::make_shared<TMaintainJobs>(receiver.get());
    jobs->CheckInfo.our_url = "http://www.mysite.com";
    jobs->CheckQueue = {{1, first}, {2, "http://www.second.example.org/l.html"}};
    // The weak pointer only watches the shared state; it expires once the last owner, the worker's
    // lambda copy, is gone.
    std::weak_ptr<TMaintainJobs> watch = jobs;
    auto table = std::make_unique<TWorkerSlots>(MaintainSlotCount);
    // The lambda captures jobs by value, so the running thread keeps the shared state alive after
    // the test drops its own pointer.
    ASSERT_TRUE(table->StartWorker(CheckFirst, jobs->Channel,
                                   [jobs](TWorkerToken token) { PartnerCheckThreadProc(jobs, token); }));
    // Waits up to 5000 ms until the request for the first page is being held.
    ASSERT_TRUE(server.WaitForHeld(first, 1, 5000));

    // This follows the form's teardown order: detach the channel so posts go nowhere, ask the
    // worker to stop, then drop the test's owner, the receiver and the slot table.
    jobs->Channel->Detach();
    jobs->CheckInfo.stop = true;
    jobs.reset();
    receiver.reset();
    table.reset();  // leaves the running thread to finish
    server.OpenGate(first);
    // Expiry shows that the worker finished and released the shared state without the form.
    EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));
    // The second queued page is never requested, because stop is seen after the first.
    EXPECT_EQ(server.RequestCount(), 1u) << "stopped after the page in hand";
    // Runs any Qt events the worker left queued before the test ends.
    QCoreApplication::processEvents();
}

TEST(PartnerCheckRule, LooksForTheSiteWithoutItsSlashAndWithoutRegardToCase)
{
    // PartnerCheckUrl trims blanks and drops one trailing slash only, so two slashes leave one.
    EXPECT_EQ(PartnerCheckUrl(" http://www.mysite.example.com/ "), "http://www.mysite.example.com");
    EXPECT_EQ(PartnerCheckUrl("http://www.mysite.example.com//"), "http://www.mysite.example.com/");
    const struct {
        const char* page;
        const char* ourUrl;
        int found;
    } cases[] = {
        {"<a href=\"HTTP://WWW.MYSITE.EXAMPLE.COM/x\">", "http://www.mysite.example.com", 1},
        {"http://www.othersite.example.com", "http://www.mysite.example.com", 0},
        {"any page at all", "", 0},                                 // a project without a site URL
        {"http://www.mysite", "http://www.mysite.example.com", 0},  // shorter than the URL
        {"", "http://www.mysite.example.com", 0},                   // a page that could not be had
    };
    // PartnerPageMentions returns 1 when the page contains the URL, ignoring case, and 0
    // otherwise; an empty URL or an empty page gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(PartnerPageMentions(c.page, c.ourUrl), c.found) << c.page << " / " << c.ourUrl;
}
