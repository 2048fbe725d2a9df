// The competitor backlinks search: its workers against the loopback server
// standing in for the three engines, and the tab that starts them, lists
// their results, deletes, opens and exports rows.
#include "Latch.h"
#include "ListViewReaders.h"
#include "PauseRecorder.h"
#include "PromoteTestSupport.h"
#include "ScriptedDialogs.h"
#include "SectionFormTest.h"
#include "TempDatabase.h"
#include "WorkerEventCollector.h"
#include "myListView.h"
#include "uFindBacklinks.h"
#include "uFormPromote.h"
#include "uMain.h"
#include "uPromoteWorkers.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace {

// Tests the competitor backlinks search at two levels: each engine's worker procedure called
// directly on the test thread, and the Promote form's backlinks tab driven through its controls.
// BackEngines gives, per engine, the endpoint, the start and count keys and how the competitor's
// URL appears in the query. ServeBacklinks answers requests with numbered result pages, Asked
// reads the requests back as start, count and competitor value, and Expected builds the value a
// test compares against. TCollector turns each event the worker posts into a TPosted of code,
// token and found text, and BacklinksTabTest sets the tab's criteria, clicks Search and waits for
// the section to finish before checking rows, buttons and status.
struct TBackEngine {
    TEngine engine;
    const char* name;
    const char* endpoint;  // what the shipped "backlinks_url" template asks
    // Query key whose number is the index of a page's first result; Asked turns it back into an
    // int.
    const char* startKey;
    // Query key carrying how many results a page asks for.
    const char* countKey;
    const char* urlKey;     // the query key that carries the competitor's URL
    const char* urlFormat;  // that key's value, "%" standing for the encoded URL
};

// The MSN format holds two '%', so the encoded URL appears twice in its value; Expected replaces
// each one.
const TBackEngine BackEngines[] = {
    {TEngine::Google, "google", "http://www.google.com/search", "start", "num", "q", "link:%"},
    {TEngine::Yahoo, "yahoo", "http://siteexplorer.search.yahoo.com/search", "b", "n", "p", "%"},
    {TEngine::MSN, "msn", "http://www.bing.com/search", "first", "count", "q", "inbody:%+-site:%"},
};

// Yahoo's backlink results are built here as a table cell of class "info" around the anchor;
// Google and MSN reuse that engine's ResultBlock, so their pages have the same blocks as the forms
// search pages.
std::string BacklinkBlock(TEngine engine, const TResult& r)
{
    if (engine == TEngine::Yahoo)
        return "<td class=\"info\"><a href=\"" + r.url + "\">" + r.title + "</a></td>";
    return ResultBlock(engine, r);
}

// The blocks sit inside one table; an empty vector still yields a whole page with an empty table.
std::string BacklinkPage(TEngine engine, const std::vector<TResult>& results)
{
    std::string page = "<html><head><title>results</title></head><body><table>";
    for (const auto& r : results)
        page += BacklinkBlock(engine, r);
    return page + "</table></body></html>";
}

// Serves the engine's backlink pages; `linesAt(start, perPage)` results per page.
void ServeBacklinks(TLoopbackHttpServer& server, const TBackEngine& e, std::function<int(int, int)> linesAt)
{
    // Built from the backlink endpoint and keys, so ServeNumberedPages reads each request's start
    // and count with the keys this engine's backlink query uses.
    const TEngineInfo info{e.name, e.endpoint, e.startKey, e.countKey};
    // The engine is copied into the page builder, so the builder keeps no reference to e after
    // this call returns.
    ServeNumberedPages(server, info, std::move(linesAt), [engine = e.engine](int start, int lines) {
        std::vector<TResult> results;
        for (int i = 0; i < lines; ++i)
            results.push_back(NumberedResult(start + i));
        return BacklinkPage(engine, results);
    });
}

// One request to the engine's endpoint as the server received it; the defaulted equality lets
// whole vectors be compared in one EXPECT_EQ.
struct TAsked {
    int start, perPage;
    std::string competitor;  // the value of the engine's URL key, as sent
    bool operator==(const TAsked&) const = default;
};

// Requests come back in the order the server recorded them; atoi yields 0 for a value that does
// not begin with digits, so a missing start reads as 0.
std::vector<TAsked> Asked(const TLoopbackHttpServer& server, const TBackEngine& e)
{
    std::vector<TAsked> asked;
    for (const auto& r : server.RequestsTo(e.endpoint))
        asked.push_back({std::atoi(QueryValue(r.Query, e.startKey).c_str()),
                         std::atoi(QueryValue(r.Query, e.countKey).c_str()), QueryValue(r.Query, e.urlKey)});
    return asked;
}

// Every '%' in the format becomes the encoded URL and every other character is copied, so the msn
// format with "a" gives "inbody:a+-site:a" and the yahoo format gives "a" itself.
std::string Expected(const TBackEngine& e, const std::string& encoded)
{
    std::string out;
    for (const char* p = e.urlFormat; *p; ++p)
        out += *p == '%' ? encoded : std::string(1, *p);
    return out;
}

// What a test checks of one posted event; site, url and title stay empty when the event carries no
// found record.
struct TPosted {
    int code;
    TWorkerToken token;
    std::string site, url, title;
};

class TCollector : public TWorkerEventCollector<TPosted> {
protected:
    // Only a TFoundRecord payload fills the text fields; any other payload, or none, leaves them
    // as empty strings.
    TPosted Read(const TWorkerEvent& w) override
    {
        TPosted p{w.Code(), w.Token(), {}, {}, {}};
        if (auto* f = w.As<TFoundRecord>()) {
            p.site = f->site;
            p.url = f->url;
            p.title = f->title;
        }
        return p;
    }
};

// Any engine other than Yahoo or MSN gets the Google procedure.
TPromoteWorkerProc BackProc(TEngine engine)
{
    switch (engine) {
    case TEngine::Yahoo: return BacklinksSearchYahooThreadProc;
    case TEngine::MSN: return BacklinksSearchMSNThreadProc;
    default: return BacklinksSearchGoogleThreadProc;
    }
}

class BacklinksWorkerTest : public ::testing::Test {
protected:
    // Clears the collector first so a call inside a loop over engines returns only its own posts.
    // The job shares the collector, takes the engine's shipped URL template and the competitor as
    // typed, and the procedure runs to its end on this thread with token 42 before Deliver hands
    // back what it posted.
    std::vector<TCollector::TPosted> Run(const TBackEngine& e, int count, const std::string& competitor)
    {
        collector.posted.clear();
        auto jobs = std::make_shared<TPromoteJobs>(&collector);
        jobs->BacklinksSearchInfo.count = count;
        jobs->BacklinksSearchInfo.url = GetBacklinksSearchUrl(e.name);
        jobs->BacklinksSearchInfo.target = competitor;
        BackProc(e.engine)(jobs, 42);
        return collector.Deliver();
    }

    TTempDatabase db;
    TLoopbackHttpServer server;
    // Members are built in declaration order, so the server already exists when its base URL is
    // handed to the proxy settings.
    TProxyEnvironment proxy{server.BaseUrl()};
    // Take returns the pauses recorded since the previous Take.
    TPauseRecorder pauses;
    TCollector collector;
};

}  // namespace

TEST_F(BacklinksWorkerTest, EachEngineAsksForTheCompetitorPageByPageAndPostsEveryResult)
{
    // The competitor holds a space, a query and a fragment so that every reserved character is
    // seen encoded in the request.
    const std::string competitor = "http://www.rival.com/a b?x=1&y=2#top";
    const std::string encoded = "http%3A%2F%2Fwww.rival.com%2Fa%20b%3Fx%3D1%26y%3D2%23top";
    for (const auto& e : BackEngines) {
        SCOPED_TRACE(e.name);
        server.ClearRequests();
        // Discards the pauses left from the previous engine.
        pauses.Take();
        ServeBacklinks(server, e, [](int, int) { return 3; });  // short pages do not end it
        const auto posted = Run(e, 250, competitor);

        const std::string value = Expected(e, encoded);
        // With 250 wanted, each page asks for at most 100: start 0 for 100, start 100 for 100,
        // then start 200 for the remaining 50. Only three results per page are served, yet all
        // three pages are still asked.
        EXPECT_EQ(Asked(server, e), (std::vector<TAsked>{{0, 100, value}, {100, 100, value}, {200, 50, value}}));
        ASSERT_EQ(posted.size(), 9u);
        for (size_t i = 0; i < posted.size(); ++i) {
            // The i-th post is result i % 3 of page i / 3, numbered from that page's start: i = 4
            // gives 1 + 100 = 101.
            const TResult r = NumberedResult(static_cast<int>(i % 3) + (static_cast<int>(i) / 3) * 100);
            EXPECT_EQ(posted[i].code, wcBacklinkFound);
            EXPECT_EQ(posted[i].token, 42u);
            // The worker posts the URL with one trailing space.
            EXPECT_EQ(posted[i].url, r.url + " ");
            EXPECT_EQ(posted[i].title, r.title);
        }
        const auto waited = pauses.Take();
        ASSERT_EQ(waited.size(), 2u) << "a pause after each full page, none after the last";
        for (int ms : waited) {
            // Each pause lies between 1500 and 3999 ms.
            EXPECT_GE(ms, 1500);
            EXPECT_LE(ms, 3999);
        }
    }
}

TEST_F(BacklinksWorkerTest, AFailedPageEndsTheFullPagesAndTheLastPageIsStillAsked)
{
    // A one-result page whose connection the server drops after its first 10 bytes.
    TLoopbackResponse closes = TLoopbackResponse::Ok(BacklinkPage(TEngine::Google, {NumberedResult(0)}));
    closes.CloseAtByte = 10;
    struct TCase {
        const char* name;
        TLoopbackResponse first;
    };
    const TCase cases[] = {
        {"404", TLoopbackResponse::WithStatus(404, "<html><body>Not Found</body></html>")},
        {"empty body", TLoopbackResponse::Ok("")},
        {"host closes", closes},
    };
    const auto& e = BackEngines[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        pauses.Take();
        // Only the request with start 0 gets the case's failure; any later start gets a page with
        // the one result numbered by that start.
        server.OnRequest(e.endpoint, [&](const TLoopbackRequest& request) {
            const int start = std::atoi(QueryValue(request.Query, e.startKey).c_str());
            if (start == 0)
                return c.first;
            return TLoopbackResponse::Ok(BacklinkPage(e.engine, {NumberedResult(start)}));
        });
        const auto posted = Run(e, 1000, "rival.com");
        // After the failed first page no further page of 100 is asked; the remaining 900 of the
        // 1000 come in one request starting at 100.
        EXPECT_EQ(Asked(server, e), (std::vector<TAsked>{{0, 100, "link:rival.com"}, {100, 900, "link:rival.com"}}));
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].url, NumberedResult(100).url + " ");
        // Neither the failed page nor the last one is followed by a pause.
        EXPECT_TRUE(pauses.Take().empty());
    }
}

TEST_F(BacklinksWorkerTest, PlaceholderNamesInTheCompetitorsUrlAreSentAsTyped)
{
    const auto& e = BackEngines[0];
    ServeBacklinks(server, e, [](int, int) { return 1; });
    // 150 wanted gives a page of 100 and a page of 50.
    Run(e, 150, "rival.com/MY_START_NUM?n=my_num_per_page");
    // The placeholder names reach the engine unchanged; only '/', '?' and '=' are percent-encoded.
    const std::string value = "link:rival.com%2FMY_START_NUM%3Fn%3Dmy_num_per_page";
    EXPECT_EQ(Asked(server, e), (std::vector<TAsked>{{0, 100, value}, {100, 50, value}}));
}

TEST_F(BacklinksWorkerTest, ResultsWithoutAUrlAreDropped)
{
    auto jobs = std::make_shared<TPromoteJobs>(&collector);
    jobs->BacklinksSearchInfo.count = 100;
    jobs->BacklinksSearchInfo.url = "http://x.invalid/?q=MY_URL";
    RunBacklinksSearch(
        jobs, 7,
        [](const std::string&, std::vector<std::string>& lines) {
            lines = {"http://a.com --**-- http://a.com/1 --**-- One", " --**--  --**-- No url",
                     "http://b.com --**--     --**-- Blanks", "no separator", "http://c.com --**-- http://c.com/ --**-- "};
            return 5;
        },
        false);
    const auto posted = collector.Deliver();
    // Of the five lines, the one with an empty URL, the one whose URL is only spaces and the one
    // without a separator are dropped.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].url, "http://a.com/1 ");
    EXPECT_EQ(posted[1].url, "http://c.com/ ");
    // An empty title still lets its row be posted.
    EXPECT_EQ(posted[1].title, "");
}

TEST_F(BacklinksWorkerTest, AStoppedJobAsksNothing)
{
    ServeBacklinks(server, BackEngines[0], [](int, int n) { return n; });
    auto jobs = std::make_shared<TPromoteJobs>(&collector);
    jobs->BacklinksSearchInfo.count = 250;
    jobs->BacklinksSearchInfo.url = GetBacklinksSearchUrl("google");
    // Stop is set before the procedure starts.
    jobs->BacklinksSearchInfo.stop = true;
    BacklinksSearchGoogleThreadProc(jobs, 1);
    // The procedure returns without a single request or post.
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(collector.Deliver().empty());
}

// ---- the tab ------------------------------------------------------------------

namespace {

// A row: "#", Domain, URL, Page Title, PR, Description.
constexpr int kRowColumns = 6;

// A stand-in for the desktop's opener: records each address it is given.
class TFakeOpener {
public:
    // Writes a shell script named xdg-open into a temporary folder; it appends its first argument
    // as one line to opened.txt. The script is made executable and the folder is put in front of
    // PATH, so this script is found before any other opener.
    TFakeOpener()
    {
        log_ = folder_.Path() + "/opened.txt";
        const std::string script = folder_.Path() + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_ << "'\n";
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // An unset PATH is kept as an empty string and restored as such.
        oldPath_ = path ? path : "";
        ::setenv("PATH", (folder_.Path() + ":" + oldPath_).c_str(), 1);
    }
    // PATH is restored in the destructor body, before folder_ and the script in it are removed
    // with the members.
    ~TFakeOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }
    // The addresses opened so far, once `count` have arrived (or after 5 s).
    std::vector<std::string> Opened(size_t count)
    {
        std::vector<std::string> lines;
        // Each poll clears lines and rereads the whole log, so the result is the file's full
        // content at the last poll, shorter than count if the wait ran out.
        WaitUntil([&] {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines.size() >= count;
        });
        return lines;
    }

private:
    TTempFolder folder_;
    std::string log_;
    std::string oldPath_;
};

class BacklinksTabTest : public TSectionFormTest<TformPromote> {
protected:
    void ServeOutside() override { ServeSitesAndRanks(server); }
    // Idle means no slot from BacklinksSearchSlot through BacklinksDetailsLast is active.
    bool Idle() const { return !form->WorkerSlots.AnyActive(BacklinksSearchSlot, BacklinksDetailsLast); }
    // Also waits for the status text "Done.", which the finishing step sets, so rows are read only
    // after that step; gives up after 10 s.
    bool WaitIdle() { return WaitUntil([&] { return Idle() && Status(form->sbBackLinks) == "Done."; }, 10000); }
    void Search(const TBackEngine& e, const std::string& number, const std::string& competitor = "www.rival.com",
                bool all = false)
    {
        // Google is the radio for any engine other than Yahoo or MSN.
        QRadioButton* radio = e.engine == TEngine::Yahoo ? form->rbBackYahoo
                              : e.engine == TEngine::MSN ? form->rbBackMSN
                                                         : form->rbBackGoogle;
        radio->setChecked(true);
        // The number goes in as raw text, so invalid entries reach the form's own conversion.
        form->editBackNumber->setText(QString::fromStdString(number));
        form->cbBackGetAll->setChecked(all);
        form->editBackUrl->setText(QString::fromStdString(competitor));
        form->btnBackSearch->click();
    }
    void ExpectIdle()
    {
        EXPECT_TRUE(Idle());
        EXPECT_TRUE(form->btnBackSearch->isEnabled());
        EXPECT_FALSE(form->btnCancelBSearch->isEnabled());
        EXPECT_TRUE(form->btnDelSelected->isEnabled());
        EXPECT_TRUE(form->btnExportResults->isEnabled());
        EXPECT_TRUE(main->panelLeft->isEnabled());
        EXPECT_TRUE(form->pbBackLinks->isHidden());
    }
    // Rows as a finished search leaves them, without any network.
    void AddRows(const std::vector<TRow>& rows)
    {
        // The first cell becomes the item's caption, the "#" column; the other five fill Domain
        // through Description.
        for (const auto& r : rows)
            form->lvBack->AddItem(r[0], {r.begin() + 1, r.end()});
    }
};

}  // namespace

TEST_F(BacklinksTabTest, StartsWithItsCriteriaAndMenu)
{
    EXPECT_TRUE(form->rbBackGoogle->isChecked());
    EXPECT_EQ(form->editBackNumber->text().toStdString(), "100");
    EXPECT_FALSE(form->cbBackGetAll->isChecked());
    EXPECT_EQ(form->editBackUrl->text().toStdString(), "");
    // One step up adds 100.
    form->udBackNumber->Step(1);
    EXPECT_EQ(form->editBackNumber->text().toStdString(), "200");
    const auto actions = form->pmBacklinks->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text().toStdString(), "Open URL in a new window");
    EXPECT_EQ(actions[1]->text().toStdString(), "Open domain in a new window");
}

TEST_F(BacklinksTabTest, EachEngineListsNumberedRowsWithTheirDetails)
{
    for (const auto& e : BackEngines) {
        SCOPED_TRACE(e.name);
        server.ClearRequests();
        ServeBacklinks(server, e, [](int, int) { return 3; });
        // Leading and trailing spaces around the competitor are trimmed before it is encoded, as
        // the asked value shows.
        Search(e, "100", "  http://www.rival.com/?a=1&b=2#x ");
        // These are read straight after the click, while the search is still running.
        EXPECT_FALSE(form->btnBackSearch->isEnabled());
        EXPECT_TRUE(form->btnCancelBSearch->isEnabled());
        EXPECT_FALSE(form->btnDelSelected->isEnabled());
        EXPECT_FALSE(form->btnExportResults->isEnabled());
        EXPECT_FALSE(main->panelLeft->isEnabled());
        ASSERT_TRUE(WaitIdle());

        EXPECT_EQ(Asked(server, e),
                  (std::vector<TAsked>{{0, 100, Expected(e, "http%3A%2F%2Fwww.rival.com%2F%3Fa%3D1%26b%3D2%23x")}}));
        std::vector<TRow> expected;
        for (int i = 0; i < 3; ++i) {
            const TResult r = NumberedResult(i);
            // Rows are numbered from 1; the domain keeps a trailing space like the URL, and PR and
            // Description come from the details fetched for each row.
            expected.push_back({std::to_string(i + 1), "http://www.site" + std::to_string(i) + ".com ", r.url + " ",
                                r.title, "5", DescriptionOf(r.url)});
        }
        EXPECT_EQ(Rows(form->lvBack, kRowColumns), expected);
        ExpectIdle();
        // The progress bar ends full.
        EXPECT_EQ(form->pbBackLinks->value(), form->pbBackLinks->maximum());
    }
}

TEST_F(BacklinksTabTest, AnInvalidNumberIsRefusedBeforeAnythingChanges)
{
    AddRows({{"1", "http://kept.com", "http://kept.com/", "Kept", "3", "d"}});
    form->sbBackLinks->showMessage("before");
    // A letter, an empty text, a thousands separator and a value beyond int range are each
    // refused.
    for (const char* text : {"12a", "", "1,000", "99999999999"}) {
        // The number is converted even with get-all ticked, so both settings are refused alike.
        for (bool all : {false, true}) {
            SCOPED_TRACE(std::string("'") + text + (all ? "' with all" : "'"));
            dialogs.Clear();
            Search(BackEngines[0], text, "rival.com", all);
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Error);
            EXPECT_EQ(dialogs.Shown()[0].text, std::string("'") + text + "' is not a valid integer value");
            EXPECT_EQ(form->lvBack->ItemCount(), 1);
            // Nothing changed: the status keeps "before" and the row from the earlier search
            // stays.
            EXPECT_EQ(Status(form->sbBackLinks), "before");
            EXPECT_TRUE(form->btnBackSearch->isEnabled());
            EXPECT_FALSE(form->btnCancelBSearch->isEnabled());
            EXPECT_TRUE(main->panelLeft->isEnabled());
            EXPECT_TRUE(form->pbBackLinks->isHidden());
        }
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(BacklinksTabTest, ASearchWhoseWorkerCannotStartReturnsToIdleAtOnce)
{
    ServeBacklinks(server, BackEngines[0], [](int, int n) { return n; });
    // From here no worker thread can start, so the search click fails to start its worker.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    Search(BackEngines[0], "100");
    ExpectIdle();
    EXPECT_EQ(Status(form->sbBackLinks), "Done.");
    TWorkerSlots::SetThreadStartFailsForTesting(false);
    // Handles any events the failed start posted; still no request reaches the server.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.RequestCount(), 0u);

    // With starts allowed again a normal search runs; every page is served full, so 100 rows come
    // in.
    Search(BackEngines[0], "100");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form->lvBack->ItemCount(), 100);
}

TEST_F(BacklinksTabTest, AUrlQueuedWhileEveryDetailsWorkerIsEndingStillGetsItsDetails)
{
    // A search-slot worker that blocks on the latch keeps the search from ending while URLs are
    // posted by hand.
    ASSERT_TRUE(form->WorkerSlots.StartWorker(BacklinksSearchSlot, form->Jobs->Channel,
                                              [l = latch](TWorkerToken) { l->Wait(); }));
    const TWorkerToken search = form->WorkerSlots[BacklinksSearchSlot].thread_id;
    // The count of owners of the shared jobs before any details worker starts; WaitJobsHeldBy
    // waits until it drops back there, that is until every details worker has let go.
    const long base = form->Jobs.use_count();
    auto detailsWorkersGone = [&] { return WaitJobsHeldBy(base); };
    auto post = [&](const std::string& url) {
        TFoundRecord found;
        found.thread_id = search;
        found.site = "http://site ";
        found.url = url;
        form->WMWorkerMessage(wcBacklinkFound, search, &found);
    };
    const std::string first = "http://www.first.com/", second = "http://www.second.com/";
    // The first found URL starts the details workers; one serves it and all of them end on an
    // empty queue.
    post(first);
    ASSERT_TRUE(detailsWorkersGone());
    post(second);  // every details slot still counts as busy
    // Their end messages are not yet handled, so the second URL is only queued.
    EXPECT_EQ(form->Jobs->BacklinksQueue.size(), 1u);

    // Releasing the search worker lets the section finish, and the queued URL still gets its
    // details.
    latch->Open();
    ASSERT_TRUE(WaitIdle());
    const auto rows = Rows(form->lvBack, kRowColumns);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][5], DescriptionOf(first));
    EXPECT_EQ(rows[1][5], DescriptionOf(second));
}

TEST_F(BacklinksTabTest, CancelWhileAPageDownloadsKeepsThatPageAndAsksNoMore)
{
    const auto& e = BackEngines[0];
    ServeBacklinks(server, e, [](int, int n) { return n; });
    // Requests to the endpoint are held until the gate opens.
    Gate(e.endpoint);
    Search(e, "250");
    ASSERT_TRUE(server.WaitForHeld(e.endpoint, 1, 5000));
    // Cancel is clicked while the first page of 250 is held.
    form->btnCancelBSearch->click();
    // Both buttons stay disabled until the worker has ended.
    EXPECT_FALSE(form->btnCancelBSearch->isEnabled());
    EXPECT_FALSE(form->btnBackSearch->isEnabled());
    server.OpenGate(e.endpoint);
    ASSERT_TRUE(WaitIdle());

    // Only the page in flight was asked, and its 100 results are still listed.
    EXPECT_EQ(Asked(server, e).size(), 1u);
    EXPECT_EQ(form->lvBack->ItemCount(), 100);
    EXPECT_EQ(server.RequestCount(), 1u) << "queued URLs get no details after a cancel";
    // One pause followed that page.
    EXPECT_EQ(pauseRecorder.Pauses().size(), 1u);
    ExpectIdle();
}

TEST_F(BacklinksTabTest, DeleteSelectedRemovesTheTickedRowsOfASortedListAndRenumbers)
{
    AddRows({{"1", "http://c.com", "http://c.com/", "C", "", ""},
             {"2", "http://a.com", "http://a.com/", "A", "", ""},
             {"3", "http://d.com", "http://d.com/", "D", "", ""},
             {"4", "http://b.com", "http://b.com/", "B", "", ""}});
    // Sorting by URL reorders the rows but leaves their numbers as they were.
    form->lvBack->ColumnClick(2);  // by URL: a b c d
    auto urls = [&] {
        std::vector<std::string> out;
        for (const auto& r : Rows(form->lvBack, kRowColumns))
            out.push_back(r[0] + " " + r[2]);
        return out;
    };
    ASSERT_EQ(urls(), (std::vector<std::string>{"2 http://a.com/", "4 http://b.com/", "1 http://c.com/",
                                                "3 http://d.com/"}));
    form->btnDelSelectedClick();  // nothing ticked: only the numbers change
    EXPECT_EQ(urls(), (std::vector<std::string>{"1 http://a.com/", "2 http://b.com/", "3 http://c.com/",
                                                "4 http://d.com/"}));

    // Item indexes follow the sorted order, so indexes 1 and 2 are b and c.
    TMyListview::SetChecked(form->lvBack->Item(1), true);  // b
    TMyListview::SetChecked(form->lvBack->Item(2), true);  // c
    form->btnDelSelectedClick();
    EXPECT_EQ(urls(), (std::vector<std::string>{"1 http://a.com/", "2 http://d.com/"}));

    // Details still find their rows after the deletion.
    UpdateLinkDetails("http://d.com/", "still here", "2", form->lvBack);
    // d is now the second row, index 1, and its Description column holds the new text.
    EXPECT_EQ(Rows(form->lvBack, kRowColumns)[1][5], "still here");
}

TEST_F(BacklinksTabTest, ThePopUpMenuOpensTheSelectedRowOfASortedList)
{
    TFakeOpener opener;
    AddRows({{"1", "http://www.zeta.com ", "http://www.zeta.com/links.html ", "Z", "", ""},
             {"2", "http://www.alpha.com ", "http://www.alpha.com/a.html ", "A", "", ""}});
    form->OpenURLinanewwindow1->trigger();  // nothing selected: nothing opens
    form->lvBack->ColumnClick(2);
    form->lvBack->setCurrentItem(form->lvBack->Item(1));  // zeta, now second
    // Both actions act on the current item; the trailing spaces of the row's domain and URL are
    // not passed to the opener.
    form->OpenURLinanewwindow1->trigger();
    form->Opendomaininanewwindow1->trigger();
    // Two openers run side by side, so their lines may come in either order.
    std::vector<std::string> opened = opener.Opened(2);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.zeta.com", "http://www.zeta.com/links.html"}));
}

TEST_F(BacklinksTabTest, ExportWritesEveryRowInListOrderInTheFormatTheNameChooses)
{
    TTempFolder folder;
    // With no rows the export shows only the message and asks for no file.
    form->btnExportResultsClick();
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Nothing to save."}));

    // Cells holding ';', quotes, a CRLF and HTML markup, plus an empty PR.
    AddRows({{"1", "http://www.b.com ", "http://www.b.com/x;y ", "B \"quoted\"", "4", "Line\r\nbreak"},
             {"2", "http://www.a.com ", "http://www.a.com/?p=1&q=2 ", "<script>x</script>", "", "No description"}});
    form->lvBack->ColumnClick(2);  // a before b
    TMyListview::SetChecked(form->lvBack->Item(0), true);  // ticks do not matter here

    struct TCase {
        std::string name;
        std::string text;
    };
    // CSV drops the "#" column and the trailing spaces, separates fields with ';', ends each row
    // with CRLF, and quotes a field holding ';', '"' or a line break, doubling its quotes; rows
    // follow the sorted list order, a before b.
    const std::string csv = "http://www.a.com;http://www.a.com/?p=1&q=2;<script>x</script>;;No description\r\n"
                            "http://www.b.com;\"http://www.b.com/x;y\";\"B \"\"quoted\"\"\";4;\"Line\r\nbreak\"\r\n";
    // HTML writes one anchor per row: the href keeps the URL's trailing space with '&' escaped,
    // and the title is escaped as text.
    const std::string html =
        "<a href=\"http://www.a.com/?p=1&amp;q=2 \" target=\"_blank\">&lt;script&gt;x&lt;/script&gt;</a><br>\r\n"
        "<a href=\"http://www.b.com/x;y \" target=\"_blank\">B &quot;quoted&quot;</a><br>\r\n";
    // The format follows the name case-sensitively: "out.html" and "out.html.txt" give HTML, while
    // "OUT.HTML" and a name without extension give CSV.
    const TCase cases[] = {{"out.csv", csv}, {"out.html", html}, {"OUT.HTML", csv}, {"out.html.txt", html},
                           {"plain", csv}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/" + c.name;
        // Saved over, an owner-only file stays so.
        WriteFile(path, "old");
        // The file exists beforehand with mode 0600, and the export must keep that mode.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        dialogs.Clear();
        dialogs.Answer(true, path);
        // The button starts disabled, so it is enabled before each click.
        form->btnExportResults->setEnabled(true);
        form->btnExportResults->click();
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::SaveFile);
        // The filter is one string of description and pattern pairs joined by '|'.
        EXPECT_EQ(dialogs.Shown()[0].text,
                  "Comma Separated Files (*.csv)|*.csv|HTML Files (*.html)|*.html|All Files (*.*)|*.*");
        EXPECT_EQ(ReadFile(path), c.text);
        EXPECT_EQ(FileMode(path), 0600u);
    }

    // Cancelled: nothing is written. Unwritable: the error is shown, nothing else happens.
    dialogs.Clear();
    // A cancelled dialog writes nothing even though a path is given.
    dialogs.Answer(false, folder.Path() + "/cancelled.csv");
    form->btnExportResultsClick();
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/cancelled.csv"));
    dialogs.Clear();
    dialogs.Answer(true, folder.Path() + "/missing/out.csv");
    form->btnExportResults->click();
    // The save dialog is followed by an error naming the path whose folder does not exist; the
    // rows stay.
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].kind, TDialogRequest::Error);
    EXPECT_NE(dialogs.Shown()[1].text.find(folder.Path() + "/missing/out.csv"), std::string::npos);
    EXPECT_EQ(form->lvBack->ItemCount(), 2);
}
