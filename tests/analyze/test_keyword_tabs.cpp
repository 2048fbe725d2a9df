// The Keyword Research and Keyword Analysis tabs: the suggestion service, the
// result-count pages and the analysed pages are all answered by the loopback
// server (the service directly, the outside hosts through its proxy mode).
#include "AnalyzeTestSupport.h"
#include "ListViewReaders.h"
#include "PageScript.h"
#include "SectionFormTest.h"
#include "myListView.h"
#include "uBrowser.h"
#include "uCompetitionWorker.h"
#include "uFormAnalyze.h"
#include "uFormCaptcha.h"
#include "uPause.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Count requests are routed here through the loopback server's proxy mode and carry the phrase in
// their "p" query value.
const char* const CountEndpoint = "http://search.yahoo.com/search";
// ServiceAnswer puts the result rows right after this opening table and closes that table before
// ResultsEnd, so the rows sit between the two markers.
const char* const ResultsStart = "<table cellspacing=\"1\" cellpadding=\"3\" width=\"400\" border=\"0\">";
const char* const ResultsEnd = "<table cellpadding=10 width=300 style=\"border:1px solid #CCCCDD;\">";

// One result row of the service; the keyword cell may carry entities.
std::string ServiceRow(const std::string& keyword, const std::string& count)
{
    // Only the keyword text and the count vary, so an entity such as "&amp;" in the keyword
    // reaches the form undecoded.
    return "<tr><td><a href=\"#\" onclick=\"document.search_form.query.value = 'x'\">" + keyword +
           "</a></td><td align=right>" + count + "</td></tr>";
}

// Builds a whole service page from the rows, in the given order, each shaped as ServiceRow makes
// it.
std::string ServiceAnswer(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string page = "<html><head><title>Keywords</title></head><body>" + std::string(ResultsStart);
    for (const auto& [keyword, count] : rows)
        page += ServiceRow(keyword, count);
    return page + "</table>" + ResultsEnd + "</table></body></html>";
}

// The figure goes in verbatim inside the resultCount element, so separators such as "1,250,000" or
// "98.765" reach the form as written.
TLoopbackResponse CountPage(const std::string& count)
{
    return TLoopbackResponse::Ok("<html><body><p>1 - 10 of <strong id=\"resultCount\">" + count +
                                 "</strong> for phrase</p></body></html>");
}

// Turns %XX escapes back into bytes so that count requests can be matched against the plain
// phrases given to ServeCounts; '+' is left alone.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it; in "%26" i is 0 and 0 + 2 < 3, but a trailing "%"
        // or "%2" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            // The two hex digits are read in base 16, so "26" gives the byte 0x26.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // This skips the two digits; the loop's ++i then moves past the escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A row of the suggestions list: the phrase and its two counts.
constexpr int kRowColumns = 3;

// Fixture over the analyze form: its suggestion client talks to the loopback server, and the
// helpers serve answers, run searches and read the requests and rows back.
class KeywordTabsTest : public TSectionFormTest<TformAnalyze> {
protected:
    void SetUp() override
    {
        TSectionFormTest::SetUp();
        // The client is replaced before any search, so every suggestion POST goes to the loopback
        // "/search.html" route.
        form->IdHTTPKD = std::make_unique<TKeywordHttpClient>(server.Url("/search.html"));
        // Short timeouts limit how long a request that stalls can hold up a test.
        form->IdHTTPKD->SetTimeouts(2000, 3000);
    }
    void TearDown() override
    {
        // Opening the gate first releases any count request a test left held, so no worker stays
        // blocked when the base teardown runs.
        server.OpenGate(CountEndpoint);
        TSectionFormTest::TearDown();
        // The captcha dialog pointer is deleted only after the base teardown has stopped the form.
        delete formCapt;
    }

    // The service's answers in turn; the last one repeats.
    void ServeService(std::vector<TLoopbackResponse> answers)
    {
        // The counter is shared, so the handler copies under both routes step through one answer
        // list together.
        auto next = std::make_shared<size_t>(0);
        auto handler = [answers, next](const TLoopbackRequest&) {
            // Clamping to the last index makes the final answer repeat: with two answers, the
            // third request gets answers[1].
            const size_t at = std::min(*next, answers.size() - 1);
            ++*next;
            return answers[at];
        };
        // Reached directly or through the proxy, whichever the client takes.
        server.OnRequest("/search.html", handler);
        server.OnRequest(server.Url("/search.html"), handler);
    }
    // Count pages by phrase; a phrase without an entry gets a page without a count.
    void ServeCounts(const std::map<std::string, std::string>& counts)
    {
        // Each count request is looked up by its decoded "p" value, so the map keys are plain
        // phrases.
        server.OnRequest(CountEndpoint, [counts](const TLoopbackRequest& request) {
            auto found = counts.find(PercentDecode(QueryValue(request.Query, "p")));
            // A page without the resultCount element leaves that row's third column empty, as the
            // "no count page" row shows.
            return found == counts.end() ? TLoopbackResponse::Ok("<html><body>No results</body></html>")
                                         : CountPage(found->second);
        });
    }
    // The suggestion POST is done by the time the click returns: tests check Posts() and the rows
    // right after Search, while the counts come later.
    void Search(const std::string& term)
    {
        form->editKeyword->setText(QString::fromStdString(term));
        form->btnKeywordSearch->click();
    }
    // Collects the POST bodies in arrival order; these are the suggestion requests the tests
    // compare.
    std::vector<std::string> Posts() const
    {
        std::vector<std::string> bodies;
        for (const auto& r : server.Requests())
            if (r.Method == "POST")
                bodies.push_back(r.Body);
        return bodies;
    }
    // The phrases whose count was asked, as they went on the wire.
    std::vector<std::string> CountQueries() const
    {
        std::vector<std::string> queries;
        for (const auto& r : server.RequestsTo(CountEndpoint))
            queries.push_back(QueryValue(r.Query, "p"));
        // Sorting makes the result independent of the order in which the count requests were sent.
        std::sort(queries.begin(), queries.end());
        return queries;
    }
    // The state a finished job leaves: search on, cancel off, status "Done.".
    void ExpectIdleControls()
    {
        EXPECT_TRUE(form->btnKeywordSearch->isEnabled());
        EXPECT_FALSE(form->btnCancelOverture->isEnabled());
        EXPECT_EQ(Status(form->sbWords), "Done.");
    }
    // The list as a search of these suggestion lines leaves it.
    void Fill(const std::vector<std::string>& lines) { FillResearchResults(form->lvKeywords, lines); }
    // Rows are ticked by their current position, so after a sort the indices refer to the sorted
    // order.
    void Tick(const std::vector<int>& rows)
    {
        for (int row : rows)
            TMyListview::SetChecked(form->lvKeywords->Item(row), true);
    }

    // Holds the export and report files; it is removed with the fixture.
    QTemporaryDir folder;
};

}  // namespace

// Checks the free helpers: splitting a "phrase --**-- count" line, and building a count URL.
TEST(KeywordResearchText, SuggestionLinesAndCountQueries)
{
    std::string keyword, searches;
    // The separator splits the phrase from the count; both sides are trimmed, and the count keeps
    // its thousands comma.
    ASSERT_TRUE(SplitSuggestionLine("red shoes --**-- 120", keyword, searches));
    EXPECT_EQ(keyword, "red shoes");
    EXPECT_EQ(searches, "120");
    ASSERT_TRUE(SplitSuggestionLine("  a --**--   1,024  ", keyword, searches));
    EXPECT_EQ(keyword, "a");
    EXPECT_EQ(searches, "1,024");
    // A line without the separator is rejected, which is how junk lines stay out of the list.
    EXPECT_FALSE(SplitSuggestionLine("<td>no separator</td>", keyword, searches));

    struct TCase {
        const char* phrase;
        const char* value;  // what stands for MY_KEY_WORD
    };
    // The phrase is trimmed, then '&', '+', '#' and '%' are percent-encoded, while '=', '?' and
    // the blank go into this URL as they are.
    const TCase cases[] = {
        {"red shoes", "red shoes"},        {"  red shoes ", "red shoes"},  {"b&b hotels", "b%26b hotels"},
        {"c++ tutorial", "c%2B%2B tutorial"}, {"c# book", "c%23 book"}, {"100% cotton", "100%25 cotton"},
        {"a=b?", "a=b?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phrase);
        // Everything but the p value is fixed.
        EXPECT_EQ(CompetitionUrl(c.phrase), std::string("http://search.yahoo.com/search?p=") + c.value +
                                                "&toggle=1&cop=mss&ei=UTF-8&fr=yfp-t-701");
    }
}

TEST_F(KeywordTabsTest, ListFromTheAnswerAndEachCountOnItsOwnRowAfterSorting)
{
    // Five rows: per the expectation below, the "0" row is dropped, entities are decoded and
    // phrases are lowercased.
    ServeService({TLoopbackResponse::Ok(ServiceAnswer({{"Red Shoes", "2,048"},
                                                       {"B&amp;B Hotels", "120"},
                                                       {"zero row", "0"},
                                                       {"alpha shoes", "7"},
                                                       {"no count page", "3"}}))});
    // "no count page" has no entry, so its page carries no figure; "98.765" shows that dots are
    // stripped like commas.
    ServeCounts({{"red shoes", "1,250,000"}, {"b&b hotels", "98.765"}, {"alpha shoes", "12"}});
    // Holding count requests keeps the job running, so the controls and a sort can be checked
    // partway through.
    server.Gate(CountEndpoint);
    // A leftover row shows that a search clears the list first.
    form->lvKeywords->AddItem("old row", {"1", "2"});

    // The blanks around the term are trimmed before the POST body is built.
    Search("  red shoes ");
    // The first search of a run sends id=0.
    EXPECT_THAT(Posts(), ElementsAre("query=red shoes&submit=submit&id=0"));
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns),
                ElementsAre(TRow{"red shoes", "2,048", ""}, TRow{"b&b hotels", "120", ""}, TRow{"alpha shoes", "7", ""},
                            TRow{"no count page", "3", ""}));
    // During the count phase, search is off and cancel is on.
    EXPECT_FALSE(form->btnKeywordSearch->isEnabled());
    EXPECT_TRUE(form->btnCancelOverture->isEnabled());

    // Sorted while the counts are still on their way.
    ASSERT_TRUE(server.WaitForHeld(CountEndpoint, 2, 5000));
    // The sort moves rows under pending counts, so the counts that arrive must be matched by
    // phrase, not by row index.
    form->lvKeywords->ColumnClick(0);
    EXPECT_EQ(TMyListview::ItemText(form->lvKeywords->Item(0), 0), "alpha shoes");
    server.OpenGate(CountEndpoint);
    // The status can change after the worker ends, so it is awaited on its own.
    ASSERT_TRUE(WaitIdle());
    WaitUntil([&] { return Status(form->sbWords) == "Done."; });

    // Counts land on the sorted rows with separators stripped: "1,250,000" becomes "1250000" and
    // "98.765" becomes "98765".
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns),
                ElementsAre(TRow{"alpha shoes", "7", "12"}, TRow{"b&b hotels", "120", "98765"},
                            TRow{"no count page", "3", ""}, TRow{"red shoes", "2,048", "1250000"}));
    // "&" goes encoded, the blank as the wire needs it.
    EXPECT_THAT(CountQueries(), ElementsAre("alpha%20shoes", "b%26b%20hotels", "no%20count%20page", "red%20shoes"));
    ExpectIdleControls();
    // A pause after each count, none after the page that showed none.
    const std::vector<int> pauses = pauseRecorder.Pauses();
    ASSERT_EQ(pauses.size(), 3u);
    for (int ms : pauses) {
        EXPECT_GE(ms, 1500);
        EXPECT_LT(ms, 4000);
    }
    EXPECT_THAT(dialogs.Texts(), IsEmpty());
}

TEST_F(KeywordTabsTest, CaptchaCodeTypedInTheDialogAndSearchStaysOffMeanwhile)
{
    // The first answer is a captcha page with an image and a hidden id of 41; the second, asked
    // for after the code, holds the results.
    ServeService({TLoopbackResponse::Ok("<p>Please enter image code:</p><table><tr><td rowspan=\"2\"><img "
                                        "src=\"img/code.png\" style=\"border: 0\"></td></tr></table>"
                                        "<input type=\"hidden\" name=\"id\" value=\"41\">"),
                  TLoopbackResponse::Ok(ServiceAnswer({{"Blue Shoes", "900"}}))});
    ServeCounts({{"blue shoes", "77"}});
    // The image route answers so the dialog can open; its bytes are not checked.
    server.On("/img/code.png", TLoopbackResponse::Ok("not really a picture", "image/png"));

    bool answered = false;
    bool searchEnabledInDialog = true;
    std::string statusInDialog;
    // Search does not return while the dialog is modal, so this timer runs the checks and the
    // answer from inside it.
    QTimer watcher;
    watcher.setInterval(50);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Acts once, and only after the dialog is visible.
        if (answered || !formCapt || !formCapt->isVisible())
            return;
        answered = true;
        // Another job of the form ends while the dialog is up.
        const bool started = form->StartWorker(AnaBannedSlot, [](const TAnalyzeJobsPtr&, TWorkerToken) {});
        EXPECT_TRUE(started);
        EXPECT_TRUE(WaitUntil([&] { return !form->WorkerSlots.AnyActive(AnaBannedSlot, AnaBannedSlot); }));
        // Recorded here and checked after Search returns, once the dialog is gone.
        searchEnabledInDialog = form->btnKeywordSearch->isEnabled();
        statusInDialog = Status(form->sbWords);
        // The padded code is sent trimmed, as the second POST shows.
        formCapt->editCode->setText(" x7Q ");
        formCapt->btnOK->click();
    });
    watcher.start();
    Search("shoes");
    watcher.stop();

    ASSERT_TRUE(answered);
    EXPECT_FALSE(searchEnabledInDialog);
    EXPECT_EQ(statusInDialog, "Please wait! Searching...");
    // The retry puts security_code first and carries the id from the captcha page.
    EXPECT_THAT(Posts(), ElementsAre("query=shoes&submit=submit&id=0",
                                     "security_code=x7Q&query=shoes&submit=submit&id=41"));
    // The id from the captcha page is kept on the form.
    EXPECT_EQ(form->KeywordFormId, 41);
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns), ElementsAre(TRow{"blue shoes", "900", ""}));
    ASSERT_TRUE(WaitIdle());
    WaitUntil([&] { return Status(form->sbWords) == "Done."; });
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns), ElementsAre(TRow{"blue shoes", "900", "77"}));
    ExpectIdleControls();

    // The id handed out goes with the next search of the run.
    Search("boots");
    ASSERT_TRUE(WaitIdle());
    // The next search sends id 41 again instead of going back to 0.
    EXPECT_EQ(Posts().back(), "query=boots&submit=submit&id=41");
}

TEST_F(KeywordTabsTest, EmptyTermFailedRequestAndWorkersThatCannotStart)
{
    form->lvKeywords->AddItem("old row", {"1", "2"});
    // A blank term clears the list and sets the status, but it sends nothing and leaves search
    // enabled.
    Search("   ");
    EXPECT_EQ(form->lvKeywords->ItemCount(), 0);
    EXPECT_EQ(Status(form->sbWords), "Please wait! Searching...");
    EXPECT_TRUE(form->btnKeywordSearch->isEnabled());
    EXPECT_THAT(Posts(), IsEmpty());

    // Both routes fail, so the error shows whether the client goes direct or through the proxy.
    server.On("/search.html", TLoopbackResponse::WithStatus(503, "busy"));
    server.On(server.Url("/search.html"), TLoopbackResponse::WithStatus(503, "busy"));
    Search("shoes");
    // The failure is reported once, with the HTTP status line.
    EXPECT_THAT(dialogs.Texts(), ElementsAre("Error encountered during POST: HTTP/1.1 503 Service Unavailable"));
    ASSERT_TRUE(WaitIdle());
    WaitUntil([&] { return Status(form->sbWords) == "Done."; });
    EXPECT_EQ(form->lvKeywords->ItemCount(), 0);
    ExpectIdleControls();

    // With no worker running the job is idle again at once.
    ServeService({TLoopbackResponse::Ok(ServiceAnswer({{"shoes", "5"}}))});
    // With thread start failing, the rows still fill from the POST, but no count job runs and the
    // controls are idle at once.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    Search("shoes");
    EXPECT_EQ(form->lvKeywords->ItemCount(), 1);
    ExpectIdleControls();
}

TEST_F(KeywordTabsTest, CheckAndDeleteRowsByIdentityAfterSorting)
{
    // The junk line is left out, so four rows remain.
    Fill({"delta --**-- 4", "alpha --**-- 1", "<td>junk</td>", "charlie --**-- 3", "bravo --**-- 2"});
    form->lvKeywords->ColumnClick(0);  // alpha bravo charlie delta
    form->CheckAll1->trigger();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(TMyListview::Checked(form->lvKeywords->Item(i)));
    form->UncheckAll1->trigger();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(TMyListview::Checked(form->lvKeywords->Item(i)));

    // After the sort, indices 1 and 3 are bravo and delta.
    Tick({1, 3});  // bravo, delta
    form->DeleteCheckedWords1->trigger();
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns), ElementsAre(TRow{"alpha", "1", ""}, TRow{"charlie", "3", ""}));

    // With nothing selected, deleting the current word does nothing.
    form->Deletecurrentword1->trigger();  // nothing selected
    EXPECT_EQ(form->lvKeywords->ItemCount(), 2);
    form->lvKeywords->Item(1)->setSelected(true);
    form->Deletecurrentword1->trigger();
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns), ElementsAre(TRow{"alpha", "1", ""}));

    // A count that comes for a deleted phrase changes nothing; one phrase on
    // two rows gets it on both.
    EXPECT_FALSE(UpdateCompetitionRow("charlie", "9", form->lvKeywords));
    Fill({"twin --**-- 1", "other --**-- 2", "Twin  --**-- 3"});
    // Matching ignores case and the blanks around the phrase: " TWIN" hits both "twin" and "Twin
    // " (shown trimmed), and each row keeps its own spelling.
    EXPECT_TRUE(UpdateCompetitionRow(" TWIN", "44", form->lvKeywords));
    EXPECT_THAT(Rows(form->lvKeywords, kRowColumns),
                ElementsAre(TRow{"twin", "1", "44"}, TRow{"other", "2", ""}, TRow{"Twin", "3", "44"}));
}

TEST_F(KeywordTabsTest, ExportsOfTheTickedRowsByteForByte)
{
    // Phrases as the service's decoded entities leave them.
    Fill({"b&b <cheap> \"hotels\" --**-- 1,200", "plain --**-- 5", "semi;colon --**-- 7", "über straße --**-- 3"});
    // Counts are set directly so the expected files have known third columns; "plain" gets none
    // and is not ticked.
    UpdateCompetitionRow("b&b <cheap> \"hotels\"", "10", form->lvKeywords);
    UpdateCompetitionRow("über straße", "42", form->lvKeywords);
    // Rows 0, 2 and 3 are ticked, so "plain" appears in neither export.
    Tick({0, 2, 3});

    const std::string csv = folder.filePath("words.csv").toStdString();
    const std::string html = folder.filePath("words.html").toStdString();
    // Saved over, an owner-only file stays so.
    for (const std::string& path : {csv, html}) {
        // The old content must be replaced in full, and the 0600 mode kept.
        WriteFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    // Each Answer gives the path that the next save dialog returns.
    dialogs.Answer(true, csv);
    form->ExporttoCSVfile1->trigger();
    dialogs.Answer(true, html);
    form->ExporttoHTMLfile1->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::SaveFile);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Export Keywords");
    EXPECT_EQ(dialogs.Shown()[0].text, "CSV files (*.csv)|*.csv|All files (*.*)|*.*");
    EXPECT_EQ(dialogs.Shown()[1].text, "HTML files (*.html)|*.html|All files (*.*)|*.*");

    // CSV has semicolon-separated fields and CRLF line ends; a field with a quote or a semicolon
    // is quoted with its quotes doubled, and an empty count leaves the line ending in ";".
    EXPECT_EQ(ReadFile(csv), "Keyword;Searches;Competing Websites\r\n"
                             "\"b&b <cheap> \"\"hotels\"\"\";1,200;10\r\n"
                             "\"semi;colon\";7;\r\n"
                             "über straße;3;42\r\n");
    // In HTML the phrase is entity-escaped both in the link and in its text, non-ASCII text goes
    // as it is, and every line ends in CRLF.
    EXPECT_EQ(ReadFile(html),
              "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
              "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
              "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
              "<title>Analysis Report</title></head>\r\n"
              "<body>\r\n"
              "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\" bgcolor=\"#3399FF\">\r\n"
              "<tr><td><font color=\"#ffffff\"><b>Keyword</b></font></td><td><font color=\"#ffffff\"><b>Searches"
              "</b></font></td><td><font color=\"#ffffff\"><b>Competing Websites</b></font></td></tr>\r\n"
              "<tr bgcolor=\"#ffffff\"><td><a href=\"http://www.google.com/search?hl=en&amp;q=b&amp;b &lt;cheap&gt; "
              "&quot;hotels&quot;\" target=\"_blank\">b&amp;b &lt;cheap&gt; &quot;hotels&quot;</a></td><td>1,200"
              "</td><td>10</td></tr>\r\n"
              "<tr bgcolor=\"#ffffff\"><td><a href=\"http://www.google.com/search?hl=en&amp;q=semi;colon\" "
              "target=\"_blank\">semi;colon</a></td><td>7</td><td></td></tr>\r\n"
              "<tr bgcolor=\"#ffffff\"><td><a href=\"http://www.google.com/search?hl=en&amp;q=über straße\" "
              "target=\"_blank\">über straße</a></td><td>3</td><td>42</td></tr>\r\n"
              "</table>\r\n"
              "</body>\r\n"
              "</html>\r\n");
    EXPECT_EQ(FileMode(csv), 0600u);
    EXPECT_EQ(FileMode(html), 0600u);

    // None ticked: the header alone. A file that cannot be written is
    // reported and the old one stays.
    form->UncheckAll1->trigger();
    dialogs.Answer(true, csv);
    form->ExporttoCSVfile1->trigger();
    // With none ticked, the CSV holds the header alone.
    EXPECT_EQ(ReadFile(csv), "Keyword;Searches;Competing Websites\r\n");
    dialogs.Clear();
    // The folder in this path does not exist, so the save fails with an error dialog that names
    // the path.
    dialogs.Answer(true, folder.filePath("missing/words.csv").toStdString());
    form->ExporttoCSVfile1->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].kind, TDialogRequest::Error);
    EXPECT_THAT(dialogs.Shown()[1].text, HasSubstr("missing/words.csv"));
    // A directory in the target's place also makes the save fail; the directory survives, and only
    // the two earlier files remain.
    QDir(folder.path()).mkdir("dir.csv");
    dialogs.Answer(true, folder.filePath("dir.csv").toStdString());
    form->ExporttoHTMLfile1->trigger();
    EXPECT_TRUE(QDir(folder.filePath("dir.csv")).exists());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).size() == 2) << "no temporary file left behind";

    // An empty list opens no dialog.
    dialogs.Clear();
    // With an empty list, the exports return before asking for a file.
    form->lvKeywords->clear();
    form->ExporttoCSVfile1->trigger();
    form->ExporttoHTMLfile1->trigger();
    EXPECT_THAT(dialogs.Shown(), IsEmpty());
}

namespace {

// The page the report tests analyse, fetched through the proxy.
const char* const ReportPage = "http://www.mysite.com/page.html";

// Reads the rendered text of the browser's page by script, giving "" while there is no body.
std::string BrowserText(TWebBrowser* browser)
{
    return Eval(*browser, "document.body ? document.body.textContent : ''", 15000).toString().toStdString();
}

// A page whose report is known: meta keywords first (title not first, two
// keywords), inline style, seven words of which "red shoes" twice.
const char* const FixturePage =
    "<html><head>\n<meta name=\"keywords\" content=\"shoes, boots\">\n<title>Shop</title>\n"
    "<style type=\"text/css\">\n</style>\n</head>\n<body>\n<p>Red shoes, red shoes and boots.</p>\n</body></html>";

}  // namespace

TEST_F(KeywordTabsTest, ReportShownInTheBrowserAndSavedWithCrLf)
{
    // Before any report there is nothing to save.
    form->btnKeySave->click();
    EXPECT_THAT(dialogs.Texts(), ElementsAre("Report is empty!"));
    dialogs.Clear();

    server.On(ReportPage, TLoopbackResponse::Ok(FixturePage));
    server.On("http://www.mysite.com/second.html",
              TLoopbackResponse::Ok("<html><head><title>Boots</title></head><body>Boots only.</body></html>"));
    // The URL is trimmed before it is fetched, but the keyword is shown as typed, trailing blank
    // included.
    form->editKeywordUrl->setText("  http://www.mysite.com/page.html ");
    form->editPrimaryKeyword->setText("Red Shoes ");
    form->btnKeyAnalyze->click();
    EXPECT_THAT(dialogs.Texts(), IsEmpty());
    EXPECT_TRUE(form->btnKeyAnalyze->isEnabled());
    ASSERT_FALSE(form->ReportLines.empty());
    // ReportLines already ends with the closing tags when the click returns.
    EXPECT_EQ(form->ReportLines.back(), "</body></html>");

    // The density of 28.57% is 2 hits of the phrase among the fixture's 7 words.
    const std::string shown = BrowserText(form->anaweb);
    for (const char* text : {"Advanced Analysis Report", "For: http://www.mysite.com/page.html",
                             "Keyword: Red Shoes ", "Your page uses internal CSS.",
                             "Title tag is not first tag in the header.", "Your keywords tag has few keywords.",
                             "Your keyword is not present in your keywords tag.",
                             "Your keyword is not present in the page title.", "Keyword Density:28.57%",
                             "Keyword Frequency:2", "red2"})
        EXPECT_THAT(shown, HasSubstr(text));
    // Downloaded without the blanks around it.
    std::vector<std::string> fetched;
    // Only the page downloads go through the proxy; rebuilding host and path shows the URL went
    // out trimmed.
    for (const auto& r : server.Requests())
        if (r.Proxied)
            fetched.push_back("http://" + r.Host + r.Path);
    EXPECT_THAT(fetched, ElementsAre(ReportPage));

    // A second report replaces the first, in the browser and in the file.
    form->editKeywordUrl->setText("http://www.mysite.com/second.html");
    form->btnKeyAnalyze->click();
    // The new report replaces the old text, and no mention of the first page remains.
    EXPECT_THAT(BrowserText(form->anaweb), Not(HasSubstr("page.html")));
    EXPECT_THAT(BrowserText(form->anaweb), HasSubstr("For: http://www.mysite.com/second.html"));

    // A name typed without an extension gets the dialog's ".html"; saved
    // over, an owner-only file stays so.
    const std::string path = folder.filePath("report.html").toStdString();
    // The file saved at the completed name "report.html" must overwrite this one.
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    dialogs.Answer(true, folder.filePath("report").toStdString());
    form->btnKeySave->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Export Analysis Report");
    EXPECT_EQ(dialogs.Shown()[0].text, "HTML files (*.html)|*.html|All files (*.*)|*.*");
    std::string expected;
    // The file must be the report lines, each ended by CRLF.
    for (const std::string& line : form->ReportLines)
        expected += line + "\r\n";
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved, expected);
    EXPECT_THAT(saved, HasSubstr("second.html"));
    EXPECT_THAT(saved, Not(HasSubstr("page.html")));
    // One newline per line, with the first preceded by a CR, shows that no bare LF got in.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), static_cast<long>(form->ReportLines.size()));
    EXPECT_EQ(saved.find("\n"), saved.find("\r\n") + 1);
    EXPECT_EQ(FileMode(path), 0600u);
}

// Only an answer that broke off or never came is "could not be downloaded";
// a page that came is reported, however little it holds. Either way the
// report of the page before is gone, so it cannot be saved under the new name.
TEST_F(KeywordTabsTest, APageThatCameIsReportedEvenEmptyAndAFailedDownloadClearsTheLastReport)
{
    // The fixture page broken off after 60 bytes stands for an answer that stopped partway.
    TLoopbackResponse cut = TLoopbackResponse::Ok(FixturePage);
    cut.CloseAtByte = 60;
    struct TCase {
        const char* url;
        TLoopbackResponse answer;
        bool came;
    };
    // came says whether a page arrived: an empty, blank or 404 page counts, while a closed or cut
    // answer, or a URL with no host, does not.
    const TCase cases[] = {
        {"http://www.mysite.com/gone.html", TLoopbackResponse::ClosedAfterHeaders("never sent"), false},
        {"http://www.mysite.com/cut.html", cut, false},
        {"http://", {}, false},  // nothing to ask
        {"http://www.mysite.com/empty.html", TLoopbackResponse::Ok(""), true},
        {"http://www.mysite.com/blank.html", TLoopbackResponse::Ok(" \r\n\t \r\n"), true},
        {"http://www.mysite.com/missing.html", TLoopbackResponse::WithStatus(404, ""), true},
    };
    // Each round first analyses ReportPage, so there is an earlier report to lose.
    server.On(ReportPage, TLoopbackResponse::Ok(FixturePage));
    form->editPrimaryKeyword->setText("red shoes");
    const std::string path = folder.filePath("report.html").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (std::string(c.url) != "http://")
            server.On(c.url, c.answer);
        form->editKeywordUrl->setText(ReportPage);
        form->btnKeyAnalyze->click();
        ASSERT_FALSE(form->ReportLines.empty());
        ASSERT_THAT(BrowserText(form->anaweb), HasSubstr("For: http://www.mysite.com/page.html"));

        dialogs.Clear();
        form->editKeywordUrl->setText(c.url);
        form->btnKeyAnalyze->click();
        // Both buttons are on again after either outcome.
        EXPECT_TRUE(form->btnKeyAnalyze->isEnabled());
        EXPECT_TRUE(form->btnKeySave->isEnabled());
        const std::string shown = BrowserText(form->anaweb);
        // The earlier report is gone from the browser in every case.
        EXPECT_THAT(shown, Not(HasSubstr("page.html")));
        if (c.came) {
            // The report of an empty page.
            EXPECT_THAT(dialogs.Texts(), IsEmpty());
            // An empty page reports a missing keywords tag, with zero density and zero frequency.
            for (const std::string& text :
                 {"For: " + std::string(c.url), std::string("Your keywords tag is missing."),
                  std::string("Keyword Density:0.00%"), std::string("Keyword Frequency:0")})
                EXPECT_THAT(shown, HasSubstr(text));
            // The save writes the new report, which names the new URL.
            dialogs.Answer(true, path);
            form->btnKeySave->click();
            EXPECT_THAT(ReadFile(path), HasSubstr(c.url));
            EXPECT_THAT(ReadFile(path), Not(HasSubstr("page.html")));
        } else {
            EXPECT_THAT(dialogs.Texts(),
                        ElementsAre("The page " + std::string(c.url) + " could not be downloaded."));
            // A failed download empties ReportLines, so the save that follows finds nothing to
            // write.
            EXPECT_THAT(form->ReportLines, IsEmpty());
            EXPECT_THAT(shown, Not(HasSubstr("Advanced Analysis Report")));
            dialogs.Clear();
            form->btnKeySave->click();
            EXPECT_THAT(dialogs.Texts(), ElementsAre("Report is empty!"));
        }
    }
}
