// The Maintain section's background jobs (link import with page details, the
// link-partner check) and its upload tab, driven through the form. Outside
// pages come from the loopback server's proxy mode; uploads go to a real FTP
// server on 127.0.0.1.
#include "FtpTestServer.h"
#include "ListViewReaders.h"
#include "SectionFormTest.h"
#include "myListView.h"
#include "uFormMaintain.h"
#include "uLinks.h"
#include "uMain.h"
#include "uSettings.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Converts a Qt string to a standard string; LogLines uses it to compare upload log lines with
// plain literals.
std::string S(const QString& s) { return s.toStdString(); }

// The page the import reads. Its link to another page on this same host ("Our own page") is
// expected to be left out of the import list.
const std::string ImportPage = "http://www.linkpage.example.com/links.html";

std::string Described(const std::string& text)
{
    // The description is padded with two spaces on each side, so a row showing "A fine site" for
    // Described("A fine site") proves the import trims the text it reads.
    return "<html><head><meta name=\"description\" content=\"  " + text + "  \"></head><body>x</body></html>";
}

// Fixture for the Maintain form's jobs. It drives form, main, server and dialogs from its base and
// adds helpers that read the import list and tell when each tab's controls have returned to idle.
class MaintainJobsTest : public TSectionFormTest<TformMaintain> {
protected:
    // Profile 7 matches the profile passed to LoadLinkCategories, AddLink, SaveProfileUrl and
    // SetSetting below, so all stored data belongs to the form's profile.
    MaintainJobsTest() { profileId = 7; }

    // Types the address and clicks Import as a user would. The text is passed unchanged so callers
    // can give padded or empty addresses.
    void Import(const std::string& url)
    {
        form->editImportUrl->setText(QString::fromStdString(url));
        form->btnImport->click();
    }

    // Caption, anchor text and description of each import row.
    std::vector<TRow> ImportRows() const { return Rows(form->lvImport, 3); }

    // Counts what the loopback server received for one address. Used to prove a URL is fetched
    // once, or fetched once per link.
    size_t RequestsFor(const std::string& url) const { return server.RequestsTo(url).size(); }

    // The import tab is idle only when Import is on, Cancel is off and the status reads "Ready.".
    // A form that never ran an import shows an empty status, so such callers use the base Idle()
    // instead.
    bool ImportIdle() const
    {
        return form->btnImport->isEnabled() && !form->btnCancelImport->isEnabled() &&
               Status(form->sbImportLinks) == "Ready.";
    }
    // Besides the buttons and status, the progress bar must be hidden. That part only means
    // something once the form is shown, because a child of a hidden form is never visible.
    bool CheckIdle() const
    {
        return form->btnCheckAll->isEnabled() && form->btnCheckSelected->isEnabled() &&
               !form->btnCancelCheck->isEnabled() && Status(form->sbPartners) == "Ready." &&
               !form->pbPartners->isVisible();
    }
    // Both tabs idle and the main window's left panel enabled again. The form turns that panel off
    // as soon as a job starts, as the first import test shows.
    bool IdleControls() const { return ImportIdle() && CheckIdle() && main->panelLeft->isEnabled(); }

};

// ------------------------------------------------------------ import

TEST_F(MaintainJobsTest, ImportListsEachOutsideLinkOnceWithItsDescription)
{
    // Six anchors. The own-site link and the second anchor to the described site are expected to
    // drop out, leaving four rows in page order; the duplicate keeps the first anchor text.
    server.On(ImportPage, TLoopbackResponse::Ok(
                              "<html><body>"
                              "<a href=\"http://www.described.example.com/\">Described Site</a> "
                              "<a href=\"http://www.missing.example.com/gone.html\">Gone</a> "
                              "<a href=\"http://www.empty.example.com/\">Empty</a> "
                              "<a href=\"http://www.closing.example.com/\">Closing</a> "
                              "<a href=\"http://www.linkpage.example.com/about.html\">Our own page</a> "
                              "<a href=\"http://www.described.example.com/\">Described again</a>"
                              "</body></html>"));
    server.On("http://www.described.example.com/", TLoopbackResponse::Ok(Described("A fine site")));
    // A 404, an empty body and a connection closed after the headers each end with "No
    // description" rather than an empty cell.
    server.On("http://www.missing.example.com/gone.html", TLoopbackResponse::WithStatus(404, "<html>gone</html>"));
    server.On("http://www.empty.example.com/", TLoopbackResponse::Ok(""));
    server.On("http://www.closing.example.com/", TLoopbackResponse::ClosedAfterHeaders(Described("never seen")));

    // The padded address must be trimmed before it is fetched, or the handler above would not
    // match.
    Import("  " + ImportPage + " ");
    // Checked right after the click, with no wait, so the buttons and the left panel are switched
    // off as the job starts.
    EXPECT_FALSE(form->btnImport->isEnabled());
    EXPECT_FALSE(main->panelLeft->isEnabled());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ImportRows(), (std::vector<std::vector<std::string>>{
                                {"http://www.described.example.com/", "Described Site", "A fine site"},
                                {"http://www.missing.example.com/gone.html", "Gone", "No description"},
                                {"http://www.empty.example.com/", "Empty", "No description"},
                                {"http://www.closing.example.com/", "Closing", "No description"},
                            }));
    // Two anchors share this URL, and its description page was requested only once.
    EXPECT_EQ(RequestsFor("http://www.described.example.com/"), 1u);
    EXPECT_TRUE(IdleControls());
}

TEST_F(MaintainJobsTest, ImportWithoutAnAddressOrWithAFailedPageEndsQuietly)
{
    // A lone scheme counts as no address, with or without padding. Nothing starts and the status
    // stays empty.
    for (const char* text : {"http://", "  ", " http:// "}) {
        Import(text);
        EXPECT_TRUE(Idle());
        EXPECT_EQ(Status(form->sbImportLinks), "");
    }
    // Zero requests proves none of the three inputs reached the network.
    EXPECT_EQ(server.RequestCount(), 0u);

    // A page that cannot be had gives no row and no message.
    server.On(ImportPage, TLoopbackResponse::Ok(""));
    Import(ImportPage);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(form->lvImport->ItemCount(), 0);
    EXPECT_TRUE(IdleControls());
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(MaintainJobsTest, CancelDuringThePageStillListsEveryLinkButFetchesNoDescription)
{
    server.On(ImportPage, TLoopbackResponse::Ok("<a href=\"http://www.one.example.com/\">One</a>"
                                                "<a href=\"http://www.two.example.com/\">Two</a>"));
    // Any description request would be answered with "late". Its absence from the rows, together
    // with the request count below, shows none was sent.
    server.SetFallback([](const TLoopbackRequest&) { return TLoopbackResponse::Ok(Described("late")); });
    // Holds the import page so the cancel lands while the page is still being fetched.
    Gate(ImportPage);
    Import(ImportPage);
    ASSERT_TRUE(server.WaitForHeld(ImportPage, 1, 5000));
    form->btnCancelImport->click();
    // Cancel turns itself off at once, before the held page returns.
    EXPECT_FALSE(form->btnCancelImport->isEnabled());
    server.OpenGate(ImportPage);
    ASSERT_TRUE(WaitIdle());
    // The page in hand is still parsed and every link is listed. The description cells stay empty,
    // not "No description", because no fetch was tried.
    EXPECT_EQ(ImportRows(), (std::vector<std::vector<std::string>>{{"http://www.one.example.com/", "One", ""},
                                                                   {"http://www.two.example.com/", "Two", ""}}));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(IdleControls());
}

TEST_F(MaintainJobsTest, DescriptionsReachTheirOwnRowsOfASortedList)
{
    const std::vector<std::string> linked = {"http://www.c.example.com/", "http://www.a.example.com/",
                                             "http://www.b.example.com/"};
    std::string page;
    for (const auto& url : linked) {
        page += "<a href=\"" + url + "\">" + url.substr(11, 1) + "</a>";
        server.On(url, TLoopbackResponse::Ok(Described("About " + url.substr(11, 1))));
        // Each description is held so the list can be sorted before any description arrives.
        Gate(url);
    }
    server.On(ImportPage, TLoopbackResponse::Ok(page));
    Import(ImportPage);
    // Rows appear before their descriptions, which are still held at the gates.
    ASSERT_TRUE(WaitUntil([&] { return form->lvImport->ItemCount() == 3; }));
    // Sorting moves c from the first row to the last. A description written by original row index
    // would land on the wrong row.
    form->lvImport->ColumnClick(1);  // by anchor text: a b c
    for (const auto& url : linked)
        server.OpenGate(url);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ImportRows(), (std::vector<std::vector<std::string>>{
                                {"http://www.a.example.com/", "a", "About a"},
                                {"http://www.b.example.com/", "b", "About b"},
                                {"http://www.c.example.com/", "c", "About c"},
                            }));
}

TEST_F(MaintainJobsTest, AUrlQueuedWhileNoDetailsWorkerCouldStartIsStillFetched)
{
    server.On(ImportPage, TLoopbackResponse::Ok("<p>no links here</p>"));
    server.On("http://www.queued.example.com/", TLoopbackResponse::Ok(Described("Fetched after all")));
    // The gate keeps the import worker running while a link is injected.
    Gate(ImportPage);
    Import(ImportPage);
    ASSERT_TRUE(server.WaitForHeld(ImportPage, 1, 5000));
    // A link arrives while every details slot is taken (here: no thread starts).
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    // Takes the running import worker's token so the posted record looks like one of its messages.
    const TWorkerToken importer = form->WorkerSlots[ImportSlot].thread_id;
    auto found = std::make_unique<TFoundRecord>();
    found->url = "http://www.queued.example.com/";
    found->title = "Queued";
    // Posts a found link straight to the form, as the import worker does for each link it parses.
    Post(wcLinkFound, importer, std::move(found));
    // No details worker could start, so the URL can only be waiting in the queue.
    EXPECT_FALSE(form->WorkerSlots.AnyActive(DetailsFirst, DetailsLast));
    // Restored before the gate opens so the end of the import is free to start workers.
    TWorkerSlots::SetThreadStartFailsForTesting(false);
    // The end of the import worker starts details workers for what waits.
    server.OpenGate(ImportPage);
    ASSERT_TRUE(WaitIdle());
    // The queued URL got its description, so the end of the import started a details worker for
    // it.
    EXPECT_EQ(ImportRows(), (std::vector<std::vector<std::string>>{
                                {"http://www.queued.example.com/", "Queued", "Fetched after all"}}));
}

TEST_F(MaintainJobsTest, AJobWhoseWorkersCannotStartReturnsToIdleAtOnce)
{
    // With thread start failing, neither job can run. Both must return to idle within the click
    // itself.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    // Shown so the progress-bar part of CheckIdle is actually tested.
    form->show();
    Import(ImportPage);
    EXPECT_TRUE(ImportIdle());
    EXPECT_TRUE(main->panelLeft->isEnabled());
    form->btnCheckAll->click();
    EXPECT_TRUE(CheckIdle());
    EXPECT_TRUE(main->panelLeft->isEnabled());
}

TEST_F(MaintainJobsTest, CloseStopsTheJobsAndWaitsForTheirWorkers)
{
    server.On(ImportPage, TLoopbackResponse::Ok("<a href=\"http://www.a.example.com/\">A</a>"
                                                "<a href=\"http://www.b.example.com/\">B</a>"
                                                "<a href=\"http://www.c.example.com/\">C</a>"
                                                "<a href=\"http://www.d.example.com/\">D</a>"
                                                "<a href=\"http://www.e.example.com/\">E</a>"
                                                "<a href=\"http://www.f.example.com/\">F</a>"));
    // Every description page answers, so only the gates decide what is fetched.
    server.SetFallback([](const TLoopbackRequest&) { return TLoopbackResponse::Ok(Described("d")); });
    const std::vector<std::string> pages = {"http://www.a.example.com/", "http://www.b.example.com/",
                                            "http://www.c.example.com/", "http://www.d.example.com/",
                                            "http://www.e.example.com/", "http://www.f.example.com/"};
    for (const auto& page : pages)
        Gate(page);
    Import(ImportPage);
    // The four details workers each hold a page.
    ASSERT_TRUE(WaitUntil([&] {
        size_t held = 0;
        for (const auto& page : pages)
            held += server.HeldAtGate(page);
        return held == 4;
    }));
    // The gates open only if close() runs the event loop while it waits. Otherwise this timer on
    // the main thread never fires and the held workers never end.
    QTimer::singleShot(300, [&] {
        for (const auto& page : pages)
            server.OpenGate(page);
    });
    form->show();
    // Close is accepted only after the jobs are stopped and their workers have finished.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Status(form->sbImportLinks), "Ready.");
    // The form's link list is released on close.
    EXPECT_FALSE(form->LinkList);
    // Each worker ended after the item in hand.
    EXPECT_EQ(server.RequestCount(), 5u);
}

TEST_F(MaintainJobsTest, AFormDestroyedWhileAWorkerDownloadsLeavesItToEndSafely)
{
    server.On(ImportPage, TLoopbackResponse::Ok("<a href=\"http://www.a.example.com/\">A</a>"));
    Gate(ImportPage);
    Import(ImportPage);
    ASSERT_TRUE(server.WaitForHeld(ImportPage, 1, 5000));
    // The form goes away while the worker is still held inside its download.
    delete form;
    form = nullptr;
    server.OpenGate(ImportPage);
    // The worker posts into a detached channel; nothing is left to reach.
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    QThread::msleep(200);
    QCoreApplication::processEvents();
}

// ------------------------------------------------------------ partner check

class MaintainPartnersTest : public MaintainJobsTest {
protected:
    // Partner-check fixture. Six stored links, each pointing at a reciprocal page that gives a
    // different result, with the check tab shown.
    void SetUp() override
    {
        MaintainJobsTest::SetUp();
        // The site whose link the check looks for on each reciprocal page.
        SaveProfileUrl(7, "http://www.mysite.example.com/");
        // An upper-case URL must still count as present.
        server.On("http://www.caps.example.com/links.html",
                  TLoopbackResponse::Ok("<a href=\"HTTP://WWW.MYSITE.EXAMPLE.COM/\">us</a>"));
        // The site appears without its trailing slash, and only in plain text, yet must count as
        // present.
        server.On("http://www.noslash.example.com/links.html",
                  TLoopbackResponse::Ok("see http://www.mysite.example.com for more"));
        // A 404 counts as not present whatever its body holds.
        server.On("http://www.dropped.example.com/links.html",
                  TLoopbackResponse::WithStatus(404, "http://www.othersite.example.com/"));
        // The body would contain the site, but the connection closes after the headers, so the
        // result is not present.
        server.On("http://www.closing.example.com/links.html",
                  TLoopbackResponse::ClosedAfterHeaders("http://www.mysite.example.com/"));
        server.On("http://www.empty.example.com/links.html", TLoopbackResponse::Ok(""));
        // "Without" has no reciprocal page and stays Unknown. " No slash" is padded, so the stored
        // reciprocal URL is trimmed before use. Five links have pages, which gives the progress
        // maximum of 5.
        for (const auto& [anchor, reciprocal] : std::vector<std::pair<std::string, std::string>>{
                 {"Caps", "http://www.caps.example.com/links.html"},
                 {"No slash", " http://www.noslash.example.com/links.html "},
                 {"Dropped", "http://www.dropped.example.com/links.html"},
                 {"Without", ""},
                 {"Closing", "http://www.closing.example.com/links.html"},
                 {"Empty", "http://www.empty.example.com/links.html"},
             })
            AddLink(anchor, reciprocal);
        form->show();
        // Switching to this tab fills the check list. Later tests switch away and back to pick up
        // links added after SetUp.
        form->pageMaintain->setCurrentWidget(form->tabCheckLinks);
    }

    static void AddLink(const std::string& anchor, const std::string& reciprocal)
    {
        TLink link;
        link.profile_id = 7;
        link.outgoing_url = "http://www." + anchor.substr(0, 3) + ".example.com/";
        link.anchor = anchor;
        link.reciprocal_url = reciprocal;
        InsertOutgoingLink(link);
    }

    // Anchor text -> the row's "Valid" caption.
    std::map<std::string, std::string> Results() const
    {
        // Keyed by anchor text (column 7), so results can be read whatever the row order. Two rows
        // with one anchor would share a key.
        std::map<std::string, std::string> results;
        for (int i = 0; i < form->lvCheckLinks->ItemCount(); ++i) {
            const QTreeWidgetItem* row = form->lvCheckLinks->Item(i);
            results[TMyListview::ItemText(row, 7)] = TMyListview::ItemText(row, 0);
        }
        return results;
    }
    // Anchor text -> check_state of the form's link.
    std::map<std::string, int> States() const
    {
        // check_state as the tests expect it: 1 for present, 0 for not present, -1 when never
        // checked.
        std::map<std::string, int> states;
        for (const auto& link : *form->LinkList)
            states[link->anchor] = link->check_state;
        return states;
    }
    QTreeWidgetItem* RowOf(const std::string& anchor) const
    {
        for (int i = 0; i < form->lvCheckLinks->ItemCount(); ++i)
            if (TMyListview::ItemText(form->lvCheckLinks->Item(i), 7) == anchor)
                return form->lvCheckLinks->Item(i);
        // No row carries that anchor text.
        return nullptr;
    }
};

TEST_F(MaintainPartnersTest, CheckAllFindsTheSiteWithoutRegardToCaseOrTheTrailingSlash)
{
    // Before any run, every row reads Unknown.
    EXPECT_EQ(Results()["Caps"], "Unknown");
    form->btnCheckAll->click();
    EXPECT_FALSE(form->btnCheckAll->isEnabled());
    EXPECT_TRUE(form->pbPartners->isVisible());
    EXPECT_EQ(form->pbPartners->maximum(), 5);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Results(), (std::map<std::string, std::string>{{"Caps", "Present"},
                                                             {"No slash", "Present"},
                                                             {"Dropped", "Not Present"},
                                                             {"Without", "Unknown"},
                                                             {"Closing", "Not Present"},
                                                             {"Empty", "Not Present"}}));
    EXPECT_EQ(States(), (std::map<std::string, int>{{"Caps", 1},
                                                    {"No slash", 1},
                                                    {"Dropped", 0},
                                                    {"Without", -1},
                                                    {"Closing", 0},
                                                    {"Empty", 0}}));
    EXPECT_TRUE(IdleControls());
    EXPECT_FALSE(form->pbPartners->isVisible());

    // Shown again, the list keeps the results of the run.
    form->pageMaintain->setCurrentWidget(form->tabImport);
    form->pageMaintain->setCurrentWidget(form->tabCheckLinks);
    EXPECT_EQ(Results()["Caps"], "Present");
}

TEST_F(MaintainPartnersTest, ASortedListChecksTheTickedLinksAndShowsEachResultOnItsOwnRow)
{
    // Two clicks on the anchor column give a descending order, far from the stored order.
    form->lvCheckLinks->ColumnClick(7);  // by anchor text
    form->lvCheckLinks->ColumnClick(7);  // descending: far from the stored order
    TMyListview::SetChecked(RowOf("Caps"), true);
    TMyListview::SetChecked(RowOf("Dropped"), true);
    form->btnCheckSelected->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Results(), (std::map<std::string, std::string>{{"Caps", "Present"},
                                                             {"No slash", "Unknown"},
                                                             {"Dropped", "Not Present"},
                                                             {"Without", "Unknown"},
                                                             {"Closing", "Unknown"},
                                                             {"Empty", "Unknown"}}));
    // The results went to the ticked links' own records as well.
    EXPECT_EQ(States(), (std::map<std::string, int>{{"Caps", 1},
                                                    {"No slash", -1},
                                                    {"Dropped", 0},
                                                    {"Without", -1},
                                                    {"Closing", -1},
                                                    {"Empty", -1}}));
    // Only the two ticked links' pages were fetched.
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(MaintainPartnersTest, CheckSelectedWithNothingTickedFetchesNothing)
{
    form->btnCheckSelected->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(IdleControls());
}

TEST_F(MaintainPartnersTest, TwoLinksWithOneReciprocalPageAreBothChecked)
{
    AddLink("Caps twin", "http://www.caps.example.com/links.html");
    form->pageMaintain->setCurrentWidget(form->tabImport);
    form->pageMaintain->setCurrentWidget(form->tabCheckLinks);
    form->btnCheckAll->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Results()["Caps"], "Present");
    EXPECT_EQ(Results()["Caps twin"], "Present");
    // Unlike the import, a page shared by two links is fetched once per link.
    EXPECT_EQ(RequestsFor("http://www.caps.example.com/links.html"), 2u);
}

TEST_F(MaintainPartnersTest, CancelStopsAfterThePagesInHandAndBothTabsWaitForEachOther)
{
    const std::vector<std::string> held = {"http://www.caps.example.com/links.html",
                                           "http://www.noslash.example.com/links.html",
                                           "http://www.dropped.example.com/links.html"};
    for (const auto& page : held)
        Gate(page);
    Gate(ImportPage);
    // The import page is held, so the import keeps running through the whole check.
    server.On(ImportPage, TLoopbackResponse::Ok(""));
    form->btnCheckAll->click();
    Import(ImportPage);
    ASSERT_TRUE(server.WaitForHeld(ImportPage, 1, 5000));
    for (const auto& page : held)
        ASSERT_TRUE(server.WaitForHeld(page, 1, 5000));
    // Three check workers hold pages; cancel comes while they are in flight.
    form->btnCancelCheck->click();
    EXPECT_FALSE(form->btnCancelCheck->isEnabled());
    for (const auto& page : held)
        server.OpenGate(page);
    // Waits only for the check slots; the import is still held.
    ASSERT_TRUE(WaitUntil([&] { return !form->WorkerSlots.AnyActive(CheckFirst, CheckLast); }, 10000));
    // The pages in hand were still rated; the last one was never fetched.
    EXPECT_EQ(Results()["Dropped"], "Not Present");
    EXPECT_EQ(Results()["Closing"], "Unknown");
    EXPECT_EQ(RequestsFor("http://www.closing.example.com/links.html"), 0u);
    // The import still runs: the section stays busy, the check's buttons too.
    EXPECT_FALSE(main->panelLeft->isEnabled());
    EXPECT_FALSE(form->btnCheckAll->isEnabled());
    server.OpenGate(ImportPage);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(IdleControls());
}

// ------------------------------------------------------------ upload tab

class MaintainUploadTest : public MaintainJobsTest {
protected:
    // Stores the FTP settings for profile 7. The remote folder is given with backslashes, and the
    // upload test expects the file under /www/links, so they act as path separators.
    void Configure(const std::string& server, const std::string& password = TFtpTestServer::Password)
    {
        SetSetting(7, "ftpserver", server);
        SetSetting(7, "ftpuser", TFtpTestServer::User);
        SetSetting(7, "ftppass", password);
        SetSetting(7, "ftpremotedir", "\\www\\links");
        SetSetting(7, "locallinksdir", local);
    }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        // One entry per line of the upload memo.
        for (const QString& line : form->memoUpload->toPlainText().split('\n'))
            lines.push_back(S(line));
        return lines;
    }

    // Declared before local because local is initialised from tmp.Path(). Members are built in
    // declaration order.
    TTempFolder tmp;
    std::string local = tmp.Path() + "/links";
};

TEST_F(MaintainUploadTest, WithoutTheSettingsItAsksForThemAndConnectsNowhere)
{
    TFtpTestServer ftpServer;
    Configure(ftpServer.Server());
    // A remote folder of blanks counts as missing. The dialog appears and the empty memo shows no
    // connection was tried.
    SetSetting(7, "ftpremotedir", "  ");
    form->btnUpload->click();
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please configure the uploading options on the Settings page!"});
    EXPECT_EQ(form->memoUpload->toPlainText(), "");
}

TEST_F(MaintainUploadTest, UploadsWithALiveLogAndKeepsTheButtonOffMeanwhile)
{
    TFtpTestServer ftpServer;
    Configure(ftpServer.Server());
    fs::create_directories(local);
    std::ofstream(local + "/index.htm") << "index";
    std::vector<bool> enabledDuring;
    // Wraps the status callback to record the button state at each message, then forwards to the
    // original so the log is still written.
    auto status = form->ftp.OnStatus;
    form->ftp.OnStatus = [&, status](const std::string& text) {
        enabledDuring.push_back(form->btnUpload->isEnabled());
        status(text);
    };
    form->btnUpload->click();
    // The second click comes after the first upload has already ended, because the click returns
    // only when the upload is done.
    form->btnUpload->click();  // the log is kept: a second upload adds to it
    EXPECT_TRUE(dialogs.Shown().empty()) << dialogs.Texts().front();
    EXPECT_EQ(ReadFile(ftpServer.Root() + "/www/links/index.htm"), "index");
    const auto lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Uploading file: index.htm"), 2);
    // The remote folder is created on the first run only; the second run finds it already there.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Creating remote folder: www"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connected."), 2);
    EXPECT_EQ(lines.back(), "Disconnected.");
    // The button was off at every status message of both runs.
    EXPECT_EQ(std::count(enabledDuring.begin(), enabledDuring.end(), true), 0);
    EXPECT_TRUE(form->btnUpload->isEnabled());
}

TEST_F(MaintainUploadTest, AFailureIsShownAndTheButtonComesBack)
{
    TFtpTestServer ftpServer;
    // A wrong password must give exactly one dialog, bring the button back and leave the log
    // ending with the disconnect.
    Configure(ftpServer.Server(), "wrong");
    form->btnUpload->click();
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_NE(dialogs.Texts()[0].find("refused the login"), std::string::npos);
    EXPECT_TRUE(form->btnUpload->isEnabled());
    EXPECT_FALSE(form->ftp.Connected());
    EXPECT_EQ(LogLines().back(), "Disconnected.");
}

}  // namespace
