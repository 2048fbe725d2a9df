// The Analyze section's frame and its backlink analysis, driven through the
// form with the loopback server standing in for the engines, the found pages
// and the rank endpoint.
#include "AnalyzeTestSupport.h"
#include "Latch.h"
#include "ListViewReaders.h"
#include "ScriptedDialogs.h"
#include "SectionFormTest.h"
#include "TempDatabase.h"
#include "WorkerPost.h"
#include "myListView.h"
#include "uBrowser.h"
#include "uFormAnalyze.h"
#include "uMain.h"
#include "uUpDown.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <mutex>
#include <map>
#include <thread>

namespace {

// Drives the Analyze form's layout and its backlink search: an engine's result pages become rows,
// details workers fill in each row's rank, anchor, IP and link counts, and the IP and PR tabs
// summarise the list. HoldSlot starts a worker in a given slot that blocks until the shared latch
// or its own latch opens, and Release opens its own latch and waits until the form has handled the
// slot's end. With these and direct posts of worker records, the tests check that records reach
// only the rows they belong to, that each worker's end finishes only idle jobs, and that cancel,
// close and delete stop jobs without waiting.
class AnalyzeFormTest : public TSectionFormTest<TformAnalyze> {
protected:
    // Every test in this file gets the backlink pages served.
    void ServeOutside() override { ServeBacklinkPages(server); }
    // Counts the active slots across the details range, both ends included.
    int DetailsWorkers() const
    {
        int n = 0;
        for (int slot = AnaBacklinksDetailsFirst; slot <= AnaBacklinksDetailsLast; ++slot)
            n += form->WorkerSlots[slot].active;
        return n;
    }
    void Analyze(TEngine engine, const std::string& number, const std::string& site = "  www.mysite.com ")
    {
        QRadioButton* radio = engine == TEngine::Yahoo ? form->rbBackYahoo
                              : engine == TEngine::MSN ? form->rbBackMSN
                                                       : form->rbBackGoogle;
        radio->setChecked(true);
        form->editBackNumber->setText(QString::fromStdString(number));
        form->editBackUrl->setText(QString::fromStdString(site));
        form->btnAnalyze->click();
    }
    // The site value carries a trailing space; the record's thread_id is left unset here.
    static std::unique_ptr<TWorkerRecord> Found(const std::string& url)
    {
        auto r = std::make_unique<TFoundRecord>();
        r->site = "http://posted ";
        r->url = url;
        r->title = "Posted";
        return r;
    }
    static std::unique_ptr<TWorkerRecord> Details(const std::string& url, const std::string& rank = "7",
                                                  const std::string& ip = "1.2.3.4")
    {
        auto r = std::make_unique<TDetailsRecord>();
        r->str1 = rank;
        r->str2 = url;
        r->str3 = "Anchor";
        r->str4 = ip;
        r->int1 = 11;
        r->int2 = 22;
        return r;
    }
    // A worker in `slot` that runs until the test opens `latch` or ends it
    // with Release.
    TWorkerToken HoldSlot(int slot)
    {
        // Each held worker waits on its own latch, which a detached thread opens once the
        // fixture's shared latch opens, so either latch->Open ends every held worker or Release
        // ends just this one.
        auto own = std::make_shared<TLatch>();
        EXPECT_TRUE(form->WorkerSlots.StartWorker(slot, form->Jobs->Channel, [l = latch, own](TWorkerToken) {
            std::thread([l, own] { l->Wait(); own->Open(); }).detach();
            own->Wait();
        }));
        // Re-holding a slot replaces its latch, so Release always opens the latest.
        heldBy_[slot] = own;
        // The slot's token lets tests post records as this worker.
        return form->WorkerSlots[slot].thread_id;
    }
    // Lets the worker of `slot` end and waits until its end is handled.
    void Release(int slot)
    {
        heldBy_[slot]->Open();
        // Waits until the form has handled the end and marked the slot inactive.
        EXPECT_TRUE(WaitUntil([&] { return !form->WorkerSlots[slot].active; }));
    }
    // The search's idle state: Analyze enabled, cancel disabled, the left panel enabled and the
    // progress bar hidden.
    void ExpectSearchIdle()
    {
        EXPECT_TRUE(form->btnAnalyze->isEnabled());
        EXPECT_FALSE(form->btnCancelSearch->isEnabled());
        EXPECT_TRUE(main->panelLeft->isEnabled());
        EXPECT_TRUE(form->pbBackLinks->isHidden());
    }

private:
    std::map<int, std::shared_ptr<TLatch>> heldBy_;
};

}  // namespace

TEST_F(AnalyzeFormTest, StartsWithItsTabsListsAndIdleControls)
{
    EXPECT_EQ(form->objectName().toStdString(), "formAnalyze");
    EXPECT_EQ(form->windowTitle().toStdString(), "Analyze");
    const std::vector<std::pair<std::string, std::string>> tabs = {
        {"tabBacklinkAnalysis", "Backlink Analysis"},
        {"tabKeywordResearch", "Keyword Research"},
        {"tabKeywordOptimization", "Keyword Analysis"},
        {"tabCheckOutgoing", "Check Outgoing Links For Banned Websites"},
        {"tabTrackSearchEngine", "Track Search Engine Positions && Backlinks"}};
    // Five top-level tabs in this order, with the first one current.
    ASSERT_EQ(form->pageAnalyze->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(form->pageAnalyze->widget(i)->objectName().toStdString(), tabs[i].first);
        EXPECT_EQ(form->pageAnalyze->tabText(i).toStdString(), tabs[i].second);
    }
    EXPECT_EQ(form->pageAnalyze->currentIndex(), 0);
    EXPECT_EQ(form->pageLinkAnalysis->tabText(0).toStdString(), "Backlink Summary");
    EXPECT_EQ(form->pageLinkAnalysis->tabText(1).toStdString(), "Backlink Analysis");
    EXPECT_EQ(form->pageTrackSearchEngine->tabText(0).toStdString(), "Search Engine Positions");

    const std::pair<const char*, const char*> headers[] = {
        {"labelBacklinksTitle", "Backlink Analysis"},
        {"labelBacklinksInfo", "Use this tool to discover why a particular website is ranked highly for a certain "
                               "keyword or phrase."},
        {"labelKeywordResearchTitle", "Wordtracker Keyword Research"},
        {"labelKeywordAnalysisTitle", "Keyword Analysis"},
        {"labelBannedTitle", "Banned Websites Checking Tool"},
        {"labelBannedInfo", "If your website links to a website that is banned by Google, this can negatively "
                            "affect your own website rankings."},
        {"labelBannedUrl", "Enter URL:"},
        {"labelTrackTitle", "Search Engine Result Positions & Backlinks"},
        {"labelBackNumber", "Number of results:"},
        {"labelSkip", "Skip results beginning with: http://"},
        {"labelBackUrl", "Enter website:"}};
    for (const auto& [name, text] : headers) {
        auto* label = form->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text().toStdString(), text);
    }

    EXPECT_EQ(Headers(form->lvBacklinks), (std::vector<std::string>{"Domain", "URL", "Page Title", "PR", "Anchor Text",
                                                                    "IP Address", "# Outbound Links",
                                                                    "Total # Links"}));
    EXPECT_EQ(Headers(form->lvIP), (std::vector<std::string>{"IP Address", "Count", "%"}));
    EXPECT_EQ(Headers(form->lvPR), (std::vector<std::string>{"PR", "Count", "%"}));
    EXPECT_EQ(Headers(form->lvBanned), (std::vector<std::string>{"Linking To", "Banned Likelyhood", "PR",
                                                                 "Indexed Pages", "Link Location", "Anchor Text"}));
    EXPECT_EQ(form->editBannedUrl->text().toStdString(), "http://");
    EXPECT_EQ(form->btnCheckBanned->text().toStdString(), "Check");
    EXPECT_TRUE(form->btnCheckBanned->isEnabled());

    const std::pair<QAbstractButton*, const char*> captions[] = {
        {form->rbBackGoogle, "Search Google"}, {form->rbBackYahoo, "Search Yahoo!"}, {form->rbBackMSN, "Search MSN"},
        {form->cbUnique, "List unique domains only"}, {form->cbGetPR, "Get Google PageRank"},
        {form->btnAnalyze, "Analyze"}, {form->btnAnalysisRefresh, "Refresh"}};
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(button->text().toStdString(), caption) << button->objectName().toStdString();
    EXPECT_TRUE(form->rbBackGoogle->isChecked());
    EXPECT_EQ(form->editBackNumber->text().toStdString(), "100");
    // The result count spins from 0 to 10000 in steps of 100.
    EXPECT_EQ(form->udBackNumber->Min(), 0);
    EXPECT_EQ(form->udBackNumber->Max(), 10000);
    EXPECT_EQ(form->udBackNumber->Increment(), 100);
    EXPECT_FALSE(form->cbUnique->isChecked());
    EXPECT_FALSE(form->cbGetPR->isChecked());
    EXPECT_EQ(form->editSkip->text().toStdString(), "");
    EXPECT_TRUE(form->pbBackLinks->isHidden());
    EXPECT_TRUE(form->pbTrack->isHidden());
    for (QPushButton* cancel : {form->btnCancelSearch, form->btnCancelBanned, form->btnCancelOverture,
                                form->btnCancelPositions}) {
        EXPECT_FALSE(cancel->isEnabled()) << cancel->objectName().toStdString();
        EXPECT_EQ(cancel->text().toStdString(), "Cancel");
    }
    // The form owns 16 worker slots shared by all of its jobs.
    EXPECT_EQ(form->WorkerSlots.Count(), 16);
    for (const char* name : {"btnAnalyze", "btnAnalysisRefresh", "btnCheckBanned", "sbImportLinks", "lvBanned",
                             "btnKeywordSearch", "sbWords", "lvKeywords", "btnUpdateSelectedKeyword",
                             "btnUpdateAllKeywords", "btnRemoveKeyword", "lvTrackKeywords", "lvTrackResults",
                             "anaweb", "sbBackLinks", "tabSummary", "tabAnalysis", "tabPositions"})
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    // The embedded view loads asynchronously, so it is polled until it shows about:blank.
    EXPECT_TRUE(WaitUntil([&] { return form->anaweb->View()->url().toString() == "about:blank"; }));
}

TEST_F(AnalyzeFormTest, EachEngineListsTheBacklinksAndThenTheirDetails)
{
    for (TEngine engine : {TEngine::Google, TEngine::Yahoo, TEngine::MSN}) {
        SCOPED_TRACE(BacklinksInfo(engine).name);
        server.ClearRequests();
        // Three results per page for every engine.
        ServeBacklinks(server, engine, [](int, int) { return 3; });
        // The rank is fetched only for MSN here, so MSN rows carry "4" and the others "0".
        form->cbGetPR->setChecked(engine == TEngine::MSN);
        Analyze(engine, "100");
        EXPECT_FALSE(form->btnAnalyze->isEnabled());
        EXPECT_TRUE(form->btnCancelSearch->isEnabled());
        EXPECT_FALSE(main->panelLeft->isEnabled());
        EXPECT_FALSE(form->pbBackLinks->isHidden());
        // The progress bar's maximum is the requested number of results.
        EXPECT_EQ(form->pbBackLinks->maximum(), 100);
        ASSERT_TRUE(WaitIdle());

        EXPECT_EQ(BacklinkPages(server, engine), (std::vector<std::pair<int, int>>{{0, 100}}));
        // The shipped templates; only Yahoo gets a scheme in front of the typed site.
        const char* const query[] = {"link:www.mysite.com", "http://www.mysite.com",
                                     "inbody:www.mysite.com+-site:www.mysite.com"};
        EXPECT_EQ(QueryValue(server.Requests()[0].Query, TargetKey(engine)), query[static_cast<int>(engine)]);

        std::vector<TRow> expected;
        for (int i = 0; i < 3; ++i)
            expected.push_back({"http://" + BacklinkHost(i) + " ", BacklinkUrl(i) + " ", "Links " + std::to_string(i),
                                engine == TEngine::MSN ? "4" : "0", AnchorOn(BacklinkUrl(i)), BacklinkHost(i), "2",
                                "3"});
        EXPECT_EQ(Rows(form->lvBacklinks), expected);
        ExpectSearchIdle();
        EXPECT_EQ(Status(form->sbBackLinks), "Done.");
        EXPECT_EQ(form->pbBackLinks->value(), form->pbBackLinks->maximum());
    }
}

TEST_F(AnalyzeFormTest, TheSkipTextDropsEveryResultThatContainsIt)
{
    struct TCase {
        const char* skip;
        std::vector<int> listed;  // results of the page that stay
    };
    // The skip text is trimmed, matched anywhere in the URL and compared case-sensitively.
    const TCase cases[] = {
        {"", {0, 1, 2}},
        {"  1.0.2  ", {0, 2}},      // trimmed, and found in the middle of the URL
        {"links", {}},
        {"LINKS", {0, 1, 2}},       // case counts
    };
    ServeBacklinks(server, TEngine::Google, [](int, int) { return 3; });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.skip + "'");
        server.ClearRequests();
        form->editSkip->setText(c.skip);
        Analyze(TEngine::Google, "100");
        ASSERT_TRUE(WaitIdle());
        std::vector<std::string> urls, fetched;
        for (const auto& row : Rows(form->lvBacklinks))
            urls.push_back(row[1]);
        std::vector<std::string> expected, expectedFetched;
        for (int i : c.listed) {
            expected.push_back(BacklinkUrl(i) + " ");
            expectedFetched.push_back(BacklinkUrl(i));
        }
        EXPECT_EQ(urls, expected);
        fetched = FetchedPages(server);
        // Details workers run in parallel, so the fetched pages are sorted before comparing.
        std::sort(fetched.begin(), fetched.end());
        EXPECT_EQ(fetched, expectedFetched) << "dropped results get no details";
        // Dropped results still count toward the progress bar, which ends full.
        EXPECT_EQ(form->pbBackLinks->value(), form->pbBackLinks->maximum());
    }
}

TEST_F(AnalyzeFormTest, DetailsReachTheRowsOfTheirUrlWhereverTheRowsAre)
{
    // Holding the search slot keeps its token live so posted records are accepted.
    const TWorkerToken search = HoldSlot(AnaBacklinksSearchSlot);
    // Keep the details workers from touching the queue.
    form->Jobs->BacklinksSearchInfo.stop = true;
    Post(wcBacklinkFound, search, Found("http://www.b.com/x "));
    Post(wcBacklinkFound, search, Found("http://www.a.com/y"));
    // Differs from the first URL only in case and surrounding spaces, so both rows should take the
    // same details.
    Post(wcBacklinkFound, search, Found(" HTTP://WWW.B.COM/X"));
    form->lvBacklinks->ColumnClick(1);  // sorted by URL: rows move, their URLs stay theirs

    // Matching ignores case and surrounding spaces, so one details record updates both b.com rows,
    // wherever sorting has put them.
    Post(wcBacklinkDetails, search, Details("http://www.b.com/X", "5", "9.9.9.9"));
    EXPECT_EQ(Status(form->sbBackLinks), "Retrieving details for: http://www.b.com/X");
    int updated = 0;
    for (const auto& row : Rows(form->lvBacklinks)) {
        const bool isB = row[1].find("b.com") != std::string::npos || row[1].find("B.COM") != std::string::npos;
        if (isB) {
            EXPECT_EQ(row, (TRow{row[0], row[1], "Posted", "5", "Anchor", "9.9.9.9", "11", "22"}));
            ++updated;
        } else {
            EXPECT_EQ(row[3], "");
        }
    }
    EXPECT_EQ(updated, 2);

    // Returns false when no row matches and true when one does despite case and spaces.
    EXPECT_FALSE(UpdateBacklinkRow("http://www.c.com/", "", "", "", 0, 0, form->lvBacklinks));
    EXPECT_TRUE(UpdateBacklinkRow("  http://www.a.com/Y ", "A", "3", "8.8.8.8", 1, 2, form->lvBacklinks));
}

TEST_F(AnalyzeFormTest, DistributionsSummariseTheListWhenShownOrRefreshed)
{
    const std::vector<std::pair<std::string, std::string>> cells = {
        {"2", "1.2.3.4"}, {"10", "5.6.7.8"}, {"1", "1.2.3.4"}, {"", ""}, {"1", " 1.2.3.4"}};
    for (const auto& [rank, ip] : cells)
        form->lvBacklinks->AddItem("d", {"u", "t", rank, "", ip, "", ""});

    // Switching to the analysis tab of a shown form builds the summaries.
    main->DockSection(form);
    main->show();
    form->pageLinkAnalysis->setCurrentWidget(form->tabAnalysis);
    EXPECT_EQ(Rows(form->lvIP), (std::vector<TRow>{{"1.2.3.4", "3", "75.00"}, {"5.6.7.8", "1", "25.00"}}));
    EXPECT_EQ(Rows(form->lvPR),
              (std::vector<TRow>{{"1", "2", "50.00"}, {"10", "1", "25.00"}, {"2", "1", "25.00"}}));

    // Rows arriving later show only after Refresh (or the next showing).
    form->lvBacklinks->AddItem("d", {"u", "t", "3", "", "5.6.7.8", "", ""});
    // The summaries are not live: the new row is not counted yet.
    EXPECT_EQ(form->lvIP->ItemCount(), 2);
    EXPECT_EQ(form->lvPR->ItemCount(), 3);
    form->btnAnalysisRefresh->click();
    EXPECT_EQ(Rows(form->lvIP), (std::vector<TRow>{{"1.2.3.4", "3", "60.00"}, {"5.6.7.8", "2", "40.00"}}));
    EXPECT_EQ(form->lvPR->ItemCount(), 4);

    form->lvBacklinks->clear();
    // Refreshing an empty list empties both summaries.
    form->btnAnalysisRefresh->click();
    EXPECT_EQ(form->lvIP->ItemCount(), 0);
    EXPECT_EQ(form->lvPR->ItemCount(), 0);
}

TEST_F(AnalyzeFormTest, CancelWhileAPageDownloadsKeepsThatPageAndFetchesNoDetails)
{
    const std::string endpoint = BacklinksInfo(TEngine::Google).endpoint;
    // Each page holds as many results as asked for, so 250 would take several pages.
    ServeBacklinks(server, TEngine::Google, [](int, int n) { return n; });
    Gate(endpoint);
    Analyze(TEngine::Google, "250");
    ASSERT_TRUE(server.WaitForHeld(endpoint, 1, 5000));

    // Cancel only sets the stop flag; Analyze stays disabled until the worker ends.
    form->btnCancelSearch->click();
    EXPECT_FALSE(form->btnCancelSearch->isEnabled());
    EXPECT_TRUE(form->Jobs->BacklinksSearchInfo.stop);
    EXPECT_FALSE(form->btnAnalyze->isEnabled()) << "busy until the worker has ended";
    server.OpenGate(endpoint);
    ASSERT_TRUE(WaitIdle());

    // Only the first page was requested; its 100 rows are kept, and no details were fetched for
    // them.
    EXPECT_EQ(BacklinkPages(server, TEngine::Google), (std::vector<std::pair<int, int>>{{0, 100}}));
    EXPECT_EQ(form->lvBacklinks->ItemCount(), 100);
    EXPECT_TRUE(FetchedPages(server).empty());
    EXPECT_EQ(Status(form->sbBackLinks), "Done.");
    ExpectSearchIdle();
}

TEST_F(AnalyzeFormTest, ANumberThatIsNoIntegerIsRefusedBeforeAnythingChanges)
{
    form->lvBacklinks->AddItem("http://kept ", {"http://kept/ ", "Kept", "", "", "", "", ""});
    form->sbBackLinks->showMessage("Done.");
    // Letters, an empty field, a thousands separator, a value too large and inner spaces are all
    // refused.
    for (const char* text : {"12a", "", "1,000", "99999999999", " 1 0"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        dialogs.Clear();
        Analyze(TEngine::Google, text);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Error);
        // An error dialog quotes the text exactly as typed.
        EXPECT_EQ(dialogs.Shown()[0].text, std::string("'") + text + "' is not a valid integer value");
        EXPECT_EQ(form->lvBacklinks->ItemCount(), 1) << "the rows of the last search stay";
        EXPECT_EQ(Status(form->sbBackLinks), "Done.");
        ExpectSearchIdle();
        EXPECT_TRUE(Idle());
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AnalyzeFormTest, ASearchWhoseWorkerCannotStartReturnsToIdleAtOnce)
{
    ServeBacklinks(server, TEngine::Google, [](int, int n) { return n; });
    // With thread start failing, the click has to restore idle controls itself.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    Analyze(TEngine::Google, "100");
    EXPECT_TRUE(Idle());
    ExpectSearchIdle();
    EXPECT_EQ(Status(form->sbBackLinks), "Done.");
    TWorkerSlots::SetThreadStartFailsForTesting(false);
    // Runs any queued messages before confirming nothing was requested.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.RequestCount(), 0u);

    // And the next search runs.
    Analyze(TEngine::Google, "100");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form->lvBacklinks->ItemCount(), 100);
}

TEST_F(AnalyzeFormTest, TheSearchIsDoneOnlyWhenItsLastDetailsWorkerHasEnded)
{
    ServeBacklinks(server, TEngine::Google, [](int, int) { return 1; });
    const std::string page = BacklinkUrl(0);
    // One result per page, with its page held, leaves exactly one details worker running.
    Gate(page);
    Analyze(TEngine::Google, "100");
    // One result starts all four details workers; three find nothing and end.
    ASSERT_TRUE(WaitUntil([&] {
        return !form->WorkerSlots[AnaBacklinksSearchSlot].active && DetailsWorkers() == 1 && server.HeldAtGate(page) == 1;
    }));
    // The bar hides when the search worker ends, while Analyze stays disabled and cancel stays
    // enabled for the running details worker.
    EXPECT_TRUE(form->pbBackLinks->isHidden()) << "hidden as soon as the search worker ended";
    EXPECT_FALSE(form->btnAnalyze->isEnabled());
    EXPECT_TRUE(form->btnCancelSearch->isEnabled());
    // The status keeps the last found link with its trailing space.
    EXPECT_EQ(Status(form->sbBackLinks), "New link found: " + page + " ");
    // The idle keyword research finished on the way and brought the bar back.
    EXPECT_TRUE(main->panelLeft->isEnabled());
    EXPECT_EQ(Status(form->sbWords), "Done.");

    server.OpenGate(page);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(form->sbBackLinks), "Done.");
    EXPECT_TRUE(form->btnAnalyze->isEnabled());
    // Once the held page is read its anchor reaches the row and the search reports Done.
    EXPECT_EQ(Rows(form->lvBacklinks)[0][4], AnchorOn(page));
}

TEST_F(AnalyzeFormTest, AUrlQueuedWhileEveryDetailsWorkerIsEndingStillGetsItsDetails)
{
    const TWorkerToken search = HoldSlot(AnaBacklinksSearchSlot);
    // Running state as the search's starter leaves it, with no worker having started the search.
    form->Jobs->BacklinksSearchInfo.stop = false;
    form->Jobs->BacklinksSearchInfo.our_url = "mysite.com";
    const long base = form->Jobs.use_count();
    // Every details worker holds the shared state; waits without handling any
    // message, so their code 1 stays pending.
    auto detailsWorkersGone = [&] { return WaitJobsHeldBy(base); };
    const std::string first = BacklinkUrl(1), second = BacklinkUrl(2);

    auto found = Found(first);
    found->thread_id = search;
    form->WMWorkerMessage(wcBacklinkFound, search, found.get());  // starts all four details workers
    // All four details workers have let go of the shared state, but their slots still count as
    // active.
    ASSERT_TRUE(detailsWorkersGone());
    found = Found(second);
    found->thread_id = search;
    form->WMWorkerMessage(wcBacklinkFound, search, found.get());  // every slot still counts as busy
    // With every slot still active, the second URL waits in the queue instead of getting a worker.
    EXPECT_EQ(form->Jobs->BacklinksQueue.size(), 1u);

    // Ends the held search worker; handling the pending ends must still hand the queued URL to a
    // worker.
    latch->Open();
    ASSERT_TRUE(WaitIdle());
    auto rows = Rows(form->lvBacklinks);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], AnchorOn(first));
    EXPECT_EQ(rows[1][4], AnchorOn(second));
    // Both URLs got their anchors and the queue was drained.
    EXPECT_TRUE(form->Jobs->BacklinksQueue.empty());
}

TEST_F(AnalyzeFormTest, RecordsOfUnknownOrEndedWorkersAndForeignCodesChangeNothing)
{
    const TWorkerToken live = HoldSlot(AnaBacklinksSearchSlot);
    // As in the URL-matching test, this keeps details workers off the queue.
    form->Jobs->BacklinksSearchInfo.stop = true;
    // An ended worker leaves its token in its slot, which is inactive now.
    HoldSlot(AnaBacklinksDetailsFirst);
    const TWorkerToken ended = form->WorkerSlots[AnaBacklinksDetailsFirst].thread_id;
    // Leaves a token that a slot still records but whose slot is now inactive.
    Release(AnaBacklinksDetailsFirst);
    form->lvBacklinks->AddItem("http://a ", {"http://a/", "A", "", "", "", "", ""});
    form->sbBackLinks->showMessage("before");
    // Analyze is disabled by hand, so its re-enabling would show that a finishing step ran.
    form->btnAnalyze->setEnabled(false);

    // Records from the ended token and from a token no slot holds change nothing.
    for (TWorkerToken token : {ended, TWorkerToken(1) << 60}) {
        SCOPED_TRACE(token);
        Post(wcBacklinkFound, token, Found("http://b/"));
        Post(wcBacklinkDetails, token, Details("http://a/"));
        Post(wcThreadDone, token, nullptr);
    }
    // Codes the backlink job does not handle change nothing, even from the live token.
    for (int code : {0, int(wcLinkFound), int(wcLinkDetails), int(wcPartnerResult), 8, 10, 13, 99}) {
        SCOPED_TRACE(code);
        Post(code, live, Found("http://b/"));
        Post(code, live, Details("http://a/"));
    }
    EXPECT_EQ(Rows(form->lvBacklinks), (std::vector<TRow>{{"http://a ", "http://a/", "A", "", "", "", "", ""}}));
    EXPECT_EQ(Status(form->sbBackLinks), "before");
    EXPECT_FALSE(form->btnAnalyze->isEnabled()) << "no finishing step ran";
    EXPECT_TRUE(form->WorkerSlots[AnaBacklinksSearchSlot].active);
    EXPECT_TRUE(form->Jobs->BacklinksQueue.empty());

    // A banned-check result shows its URL even when its worker is unknown.
    Post(wcBannedResult, TWorkerToken(1) << 61, Details("http://banned/"));
    EXPECT_EQ(Status(form->sbImportLinks), "Analyzing: http://banned/");
    // The live token with a code of its own does count.
    Post(wcBacklinkDetails, live, Details("http://a/"));
    // The live token with a backlink code is accepted and the row takes the default rank "7".
    EXPECT_EQ(Rows(form->lvBacklinks)[0][3], "7");
}

TEST_F(AnalyzeFormTest, EachWorkerThatEndsFinishesEveryIdleJobButNoRunningOne)
{
    // The banned check, the competing-sites counts and the position checks as
    // their starters leave them.
    form->btnCheckBanned->setEnabled(false);
    form->btnCancelBanned->setEnabled(true);
    form->btnKeywordSearch->setEnabled(false);
    form->btnCancelOverture->setEnabled(true);
    for (auto* b : {form->btnUpdateSelectedKeyword, form->btnUpdateAllKeywords, form->btnRemoveKeyword})
        b->setEnabled(false);
    form->btnCancelPositions->setEnabled(true);
    form->pbTrack->show();
    form->lvTrackKeywords->setEnabled(false);
    main->panelLeft->setEnabled(false);

    // One held worker per job, so each release ends exactly one job's worker.
    for (int slot : {AnaBannedSlot, AnaCompetitionFirst, AnaPositionsLast, AnaBacklinksDetailsLast})
        HoldSlot(slot);

    // The end of a backlink details worker: only the idle backlink job finishes.
    Release(AnaBacklinksDetailsLast);
    EXPECT_EQ(Status(form->sbBackLinks), "Done.");
    // The left panel comes back with the backlink job even though other jobs still hold workers.
    EXPECT_TRUE(main->panelLeft->isEnabled());
    EXPECT_FALSE(form->btnCheckBanned->isEnabled());
    EXPECT_FALSE(form->btnKeywordSearch->isEnabled());
    EXPECT_TRUE(form->btnCancelOverture->isEnabled());
    EXPECT_EQ(Status(form->sbWords), "");
    EXPECT_FALSE(form->btnUpdateAllKeywords->isEnabled());
    EXPECT_FALSE(form->pbTrack->isHidden());

    // The end of a competition worker finishes the keyword research but leaves the banned tab
    // busy.
    Release(AnaCompetitionFirst);
    EXPECT_TRUE(form->btnKeywordSearch->isEnabled());
    EXPECT_FALSE(form->btnCancelOverture->isEnabled());
    EXPECT_EQ(Status(form->sbWords), "Done.");
    EXPECT_FALSE(form->btnCheckBanned->isEnabled()) << "only the banned worker's own end resets its tab";

    // The end of a positions worker restores the tracking buttons, hides the bar and re-enables
    // the keyword list.
    Release(AnaPositionsLast);
    for (auto* b : {form->btnUpdateSelectedKeyword, form->btnUpdateAllKeywords, form->btnRemoveKeyword})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(form->btnCancelPositions->isEnabled());
    EXPECT_TRUE(form->pbTrack->isHidden());
    EXPECT_TRUE(form->lvTrackKeywords->isEnabled());
    EXPECT_FALSE(form->btnCheckBanned->isEnabled());

    // Only now is the banned tab reset, and every slot is idle.
    Release(AnaBannedSlot);
    EXPECT_TRUE(form->btnCheckBanned->isEnabled());
    EXPECT_FALSE(form->btnCancelBanned->isEnabled());
    EXPECT_EQ(Status(form->sbImportLinks), "Done.");
    EXPECT_TRUE(Idle());
}

TEST_F(AnalyzeFormTest, EveryCancelButtonStopsItsOwnJobOnly)
{
    struct TCase {
        QPushButton* button;
        std::function<bool()> stopped;
    };
    TAnalyzeJobs& jobs = *form->Jobs;
    const TCase cases[] = {
        {form->btnCancelSearch, [&] { return jobs.BacklinksSearchInfo.stop.load(); }},
        {form->btnCancelBanned, [&] { return jobs.BannedInfo.stop.load(); }},
        {form->btnCancelOverture, [&] { return jobs.ResearchInfo.stop.load(); }},
        {form->btnCancelPositions, [&] { return jobs.PositionInfo.stop.load(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        for (const auto& other : cases)
            other.button->setEnabled(true);
        // All stop flags are reset each round so a set flag can come only from this click.
        jobs.BacklinksSearchInfo.stop = jobs.BannedInfo.stop = jobs.ResearchInfo.stop = jobs.PositionInfo.stop =
            false;
        c.button->click();
        EXPECT_FALSE(c.button->isEnabled());
        for (const auto& other : cases) {
            // Only the clicked button's job is stopped, and the other cancel buttons stay enabled.
            EXPECT_EQ(other.stopped(), other.button == c.button) << other.button->objectName().toStdString();
            if (other.button != c.button) {
                EXPECT_TRUE(other.button->isEnabled());
            }
        }
    }
}

TEST_F(AnalyzeFormTest, ClosingWhileWorkersRunStopsEveryJobAndDoesNotWait)
{
    ServeBacklinks(server, TEngine::Google, [](int, int) { return 1; });
    const std::string page = BacklinkUrl(0);
    Gate(page);
    Analyze(TEngine::Google, "100");
    // Waits until the search worker has ended and one details worker is held on its page.
    ASSERT_TRUE(WaitUntil([&] {
        return server.HeldAtGate(page) == 1 && !form->WorkerSlots[AnaBacklinksSearchSlot].active &&
               DetailsWorkers() == 1;
    }));
    {
        // Fills every job's shared lists under WorkerLock, as a worker would see them.
        std::lock_guard<std::mutex> hold(form->Jobs->WorkerLock);
        form->Jobs->BacklinksQueue = {BacklinkUrl(5)};
        form->Jobs->KeywordQueue = {"a"};
        form->Jobs->PositionsQueue = {"1--##--a--##--http://a/"};
        form->Jobs->BannedList = {"http://b/"};
    }
    // Report lines are also cleared by closing.
    form->ReportLines = {"<html>"};

    QElapsedTimer clock;
    clock.start();
    // Close must return within a second without waiting for the held details worker.
    EXPECT_TRUE(form->close());
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(Idle()) << "nothing waited for the worker in its download";
    TAnalyzeJobs& jobs = *form->Jobs;
    // Closing sets every job's stop flag and empties every queue and list.
    EXPECT_TRUE(jobs.BacklinksSearchInfo.stop);
    EXPECT_TRUE(jobs.BannedInfo.stop);
    EXPECT_TRUE(jobs.ResearchInfo.stop);
    EXPECT_TRUE(jobs.PositionInfo.stop);
    EXPECT_TRUE(jobs.BacklinksQueue.empty());
    EXPECT_TRUE(jobs.KeywordQueue.empty());
    EXPECT_TRUE(jobs.PositionsQueue.empty());
    EXPECT_TRUE(jobs.BannedList.empty());
    EXPECT_TRUE(form->ReportLines.empty());

    // The worker in hand still finishes its page; nothing else is fetched.
    server.OpenGate(page);
    ASSERT_TRUE(WaitIdle());
    // Only the held page is fetched; the queued URL is dropped.
    EXPECT_EQ(FetchedPages(server), std::vector<std::string>{page});
    EXPECT_EQ(Rows(form->lvBacklinks)[0][4], AnchorOn(page));
    EXPECT_EQ(Status(form->sbBackLinks), "Done.");
}

TEST_F(AnalyzeFormTest, ADestroyedFormLeavesItsRunningWorkersToEndOnTheirOwn)
{
    ServeBacklinks(server, TEngine::Google, [](int, int n) { return n; });
    const std::string endpoint = BacklinksInfo(TEngine::Google).endpoint;
    Gate(endpoint);
    Analyze(TEngine::Google, "250");
    ASSERT_TRUE(server.WaitForHeld(endpoint, 1, 5000));

    // The weak_ptr shows when the worker lets go of the state the deleted form shared with it.
    std::weak_ptr<TAnalyzeJobs> jobs = form->Jobs;
    QElapsedTimer clock;
    clock.start();
    delete form;
    form = nullptr;
    // Deleting the form must not wait for the held download.
    EXPECT_LT(clock.elapsed(), 1000);
    server.OpenGate(endpoint);
    // The search posts its page to nobody, finds its job stopped and lets go.
    EXPECT_TRUE(WaitUntil([&] { return jobs.expired(); }, 10000));
    QCoreApplication::processEvents();
    // Only the first page was requested and no details were fetched.
    EXPECT_EQ(BacklinkPages(server, TEngine::Google), (std::vector<std::pair<int, int>>{{0, 100}}));
    EXPECT_TRUE(FetchedPages(server).empty());
}
