// The position-tracking tab driven through the form: keywords added, edited
// and removed, checks run by the workers against the loopback server standing
// in for the three engines and the two link-count services, and the history
// written and shown again.
#include "AnalyzeTestSupport.h"
#include "ListViewReaders.h"
#include "SectionFormTest.h"
#include "myListView.h"
#include "uDatabase.h"
#include "uFormAnalyze.h"
#include "uHelper.h"
#include "uMain.h"
#include "uPositionWorkers.h"
#include "uStrings.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Every keyword of the test is written under this profile; one under kProfile + 1 must stay out of
// the tab.
constexpr int kProfile = 7;
const char* const kGoogleSearch = "http://www.google.com/search";
const char* const kYahooSearch = "http://search.yahoo.com/search";
const char* const kMsnSearch = "http://www.bing.com/search";
const char* const kYahooCounts = "http://siteexplorer.search.yahoo.com/search";
constexpr int kFailed = -1;  // in an outcome: the service answers with nothing

// What the services answer for one keyword. Positions: 1..n the tracked site
// stands there, 0 a page of results without it, kFailed no page.
struct TOutcome {
    // Positions count from 1 as the site's place on the page; counts are served as given.
    int google = 0, yahoo = 0, msn = 0;
    int googleCount = 0, yahooCount = 0;
};

// The page each keyword tracks; the count handlers read the keyword back out of it.
std::string TrackedUrl(const std::string& keyword)
{
    return "http://www.mysite.com/" + keyword + ".html";
}

std::string OtherUrl(int i)
{
    return "http://www.other" + std::to_string(i) + ".com/page.html";
}

// The same per-engine markup as the worker tests use; for Yahoo, url.substr(5) drops "http:" so
// the address sits after the encoded scheme.
std::string ResultBlock(const char* endpoint, const std::string& url)
{
    if (endpoint == std::string(kYahooSearch))
        return "<li><a class=\"yschttl spt\" href=\"http://rds.yahoo.com/_ylt=A0/**http%3a" + url.substr(5) +
               "\">Title</a></li>";
    if (endpoint == std::string(kMsnSearch))
        return "<div class=\"sb_tlst\"><h3><a href=\"" + url + "\" onmousedown=\"return si_T('&ID=SERP,5')\">T</a>"
               "</h3></div>";
    return "<h3 class=\"r\"><a href=\"" + url + "\" class=l>Title</a></h3><p>snippet</p>";
}

// Eight results, the tracked site at `position` (none for 0); '' for kFailed.
std::string ResultPage(const char* endpoint, int position)
{
    if (position == kFailed)
        return "";
    std::string page = "<html><head><title>r</title></head><body>";
    // The page grows past eight entries when needed: position 12 gives twelve entries with the
    // site last, which the "mixed" case relies on for MSN.
    for (int i = 1; i <= std::max(8, position); ++i)
        page += ResultBlock(endpoint, i == position ? "http://www.mysite.com/x.html" : OtherUrl(i));
    return page + "</body></html>";
}

// Renders rows as text for an assertion message.
std::string Rows2Text(const std::vector<TRow>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        for (const auto& cell : row)
            text += cell + " | ";
        text += "\n";
    }
    return text;
}

std::string TodayText()
{
    // Today's date in the system short format, as the date column starts with it.
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

class PositionsTabTest : public TSectionFormTest<TformAnalyze> {
protected:
    // The profile is set in the constructor, before the fixture uses it.
    PositionsTabTest() { profileId = kProfile; }
    void ServeOutside() override { ServeEngines(); }

    // The engines answer by search term, the count services by page URL.
    void ServeEngines()
    {
        auto page = [this](const char* endpoint, const char* termKey, int TOutcome::*position) {
            // Captured by copy, so each handler keeps its own endpoint and member pointer after
            // this lambda returns.
            server.OnRequest(endpoint, [=, this](const TLoopbackRequest& request) {
                const std::string term = QueryValue(request.Query, termKey);
                // The Google count is served with English digit grouping, 1234 as "1,234", and the
                // tab shows 1234, so the form reads past the separator.
                if (term.rfind("link%3a", 0) == 0) {  // Google's count shares the search path
                    const int count = OutcomeOfUrl(term.substr(7)).googleCount;
                    return TLoopbackResponse::Ok(count == kFailed ? "" :
                        "<html><body><div id=stats>About " + QLocale(QLocale::English).toString(count).toStdString() +
                        " results</div></body></html>");
                }
                return TLoopbackResponse::Ok(ResultPage(endpoint, Outcome(term).*position));
            });
        };
        page(kGoogleSearch, "q", &TOutcome::google);
        page(kYahooSearch, "p", &TOutcome::yahoo);
        page(kMsnSearch, "q", &TOutcome::msn);
        // Yahoo's count service gets the page URL in "p"; MSN has no count service of its own
        // here.
        server.OnRequest(kYahooCounts, [this](const TLoopbackRequest& request) {
            const int count = OutcomeOfUrl(QueryValue(request.Query, "p")).yahooCount;
            return TLoopbackResponse::Ok(count == kFailed ? "" :
                "<html><body><span class=c>Inlinks (" + std::to_string(count) + ")</span></body></html>");
        });
    }
    TOutcome Outcome(const std::string& term)
    {
        std::lock_guard<std::mutex> hold(outcomeLock_);
        auto it = outcomes_.find(term);
        return it == outcomes_.end() ? TOutcome{} : it->second;
    }
    TOutcome OutcomeOfUrl(const std::string& url)
    {
        // Unlike the worker test, there is no check that ".html" comes after the last slash;
        // "p.html?a=1" yields "p", which has no outcome.
        const size_t slash = url.rfind('/'), dot = url.rfind(".html");
        return slash == std::string::npos || dot == std::string::npos ? TOutcome{}
                                                                       : Outcome(url.substr(slash + 1, dot - slash - 1));
    }
    void SetOutcome(const std::string& keyword, TOutcome outcome)
    {
        std::lock_guard<std::mutex> hold(outcomeLock_);
        outcomes_[keyword] = outcome;
    }

    // A keywords row of the project, written before the tab first shows.
    int32_t Track(const std::string& keyword, const std::string& url = "")
    {
        // Written straight to the database, before the form has loaded its keywords.
        TKey key;
        key.profile_id = kProfile;
        key.keyword = keyword;
        key.url = url.empty() ? TrackedUrl(keyword) : url;
        AddKeyword(key);
        TKeyList all;
        LoadKeywords(kProfile, all);
        // The newly added row is taken as the last one loaded for the profile.
        return all.back()->ID;
    }
    // Switching to this tab is what makes the form load its keywords; processEvents lets the
    // switch and show take effect before the test goes on.
    void ShowTab()
    {
        form->pageAnalyze->setCurrentWidget(form->tabTrackSearchEngine);
        form->show();
        QCoreApplication::processEvents();
    }
    QTreeWidgetItem* RowOf(const std::string& keyword) const
    {
        // Rows are found by keyword text, not position, so the lookup holds after sorting.
        for (int i = 0; i < form->lvTrackKeywords->ItemCount(); ++i)
            if (TMyListview::ItemText(form->lvTrackKeywords->Item(i), 0) == keyword)
                return form->lvTrackKeywords->Item(i);
        // A missing row fails the test and returns nullptr.
        ADD_FAILURE() << "no row for " << keyword;
        return nullptr;
    }
    void Select(const std::string& keyword) { form->lvTrackKeywords->setCurrentItem(RowOf(keyword)); }
    void Tick(const std::string& keyword) { TMyListview::SetChecked(RowOf(keyword), true); }
    // Keyword order top to bottom, after sorting the list by keyword, Z to A.
    std::vector<std::string> SortDescending()
    {
        // Presetting ascending on column 0 makes the click on that column turn it around; the
        // callers' expected orders show the result is Z to A.
        form->lvTrackKeywords->SortColumn = 0;
        form->lvTrackKeywords->SortAscending = true;
        form->lvTrackKeywords->ColumnClick(0);
        std::vector<std::string> order;
        for (const auto& row : Rows(form->lvTrackKeywords))
            order.push_back(row[0]);
        return order;
    }
    void Type(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }
    // Each non-empty keyword field becomes its own stored keyword with the same URL.
    void AddThroughTheForm(const std::string& k1, const std::string& k2, const std::string& k3, const std::string& url)
    {
        form->btnNewKeyword->click();
        Type(form->editTrackKeyword1, k1);
        Type(form->editTrackKeyword2, k2);
        Type(form->editTrackKeyword3, k3);
        Type(form->editTrackURL, url);
        form->btnOKKeyword->click();
    }
    std::vector<std::pair<std::string, std::string>> Stored()
    {
        TKeyList all;
        LoadKeywords(kProfile, all);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& key : all)
            pairs.emplace_back(key->keyword, key->url);
        return pairs;
    }
    // Stored values as numbers: 0 for not on the page, -1 for a failed figure.
    std::vector<TRow> History(int32_t id)
    {
        std::vector<TPositionRecord> rows;
        LoadPositionHistory(id, rows);
        std::vector<TRow> out;
        for (const auto& r : rows)
            out.push_back({r.engine_name, std::to_string(r.position), std::to_string(r.backlinks)});
        return out;
    }
    // Result rows of one keyword without the date: engine, term, URL, position, backlinks.
    std::vector<TRow> ResultsOf(const std::string& keyword)
    {
        // Only rows of the given keyword, matched on the search term column.
        std::vector<TRow> out;
        for (const auto& row : Rows(form->lvTrackResults, -1, 1))
            if (row[1] == keyword)
                out.push_back(row);
        return out;
    }
    // Idle means no slot in the positions range is active.
    bool PositionsIdle() const { return !form->WorkerSlots.AnyActive(AnaPositionsFirst, AnaPositionsLast); }
    bool WaitPositionsIdle() { return WaitUntil([&] { return PositionsIdle(); }, 15000); }
    // The controls as they must be once a check has ended: buttons back on, Cancel off, progress
    // bar hidden, list usable.
    void ExpectIdleControls()
    {
        for (auto* b : {form->btnUpdateSelectedKeyword, form->btnUpdateAllKeywords, form->btnRemoveKeyword})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_FALSE(form->btnCancelPositions->isEnabled());
        EXPECT_TRUE(form->pbTrack->isHidden());
        EXPECT_TRUE(form->lvTrackKeywords->isEnabled());
    }

private:
    // Guards outcomes_, which the server handlers read while the test thread writes.
    std::mutex outcomeLock_;
    std::map<std::string, TOutcome> outcomes_;
};

}  // namespace

TEST(PositionsQueueItem, SplitsBackIntoIdKeywordAndUrl)
{
    TKey key;
    key.ID = 42;
    key.keyword = "red --##-- shoes";
    key.url = "http://www.mysite.com/a.html";
    // The separator joins the three parts, here with a keyword that itself contains it.
    EXPECT_EQ(PositionsQueueItem(key), "42--##--red --##-- shoes--##--http://www.mysite.com/a.html");

    // The keyword keeps an inner separator, so the split takes the first and the last one; parts
    // are trimmed; a non-number or an ID beyond int32 such as 99999999999 still splits but gives
    // ID 0; one separator leaves the URL empty; none fails.
    struct TCase {
        std::string item;
        bool splits;
        int32_t id;
        std::string keyword, url;
    } const cases[] = {
        {PositionsQueueItem(key), true, 42, "red --##-- shoes", "http://www.mysite.com/a.html"},
        {" 7 --##--  blue  --##-- http://b/ ", true, 7, "blue", "http://b/"},
        {"x7--##--blue--##--http://b/", true, 0, "blue", "http://b/"},
        {"99999999999--##--blue--##--http://b/", true, 0, "blue", "http://b/"},
        {"5--##--blue", true, 5, "blue", ""},
        {"5 blue http://b/", false, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TPositionsItem parts;
        ASSERT_EQ(SplitPositionsQueueItem(c.item, parts), c.splits);
        if (!c.splits)
            continue;
        EXPECT_EQ(parts.id, c.id);
        EXPECT_EQ(parts.keyword, c.keyword);
        EXPECT_EQ(parts.url, c.url);
    }
}

TEST_F(PositionsTabTest, TheTabHasItsCaptionsColumnsAndBrowseState)
{
    const std::pair<QPushButton*, const char*> buttons[] = {
        {form->btnNewKeyword, "New"},
        {form->btnEditKeyword, "Edit"},
        {form->btnOKKeyword, "OK"},
        {form->btnCancelKeyword, "Cancel"},
        {form->btnUpdateAllKeywords, "Update All"},
        {form->btnUpdateSelectedKeyword, "Update Selected"},
        {form->btnRemoveKeyword, "Remove Selected"},
        {form->btnCancelPositions, "Cancel"}};
    for (const auto& [button, caption] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->text().toStdString(), caption);
        // OK, Cancel and the Cancel of a running check start off; every other button starts on.
        const bool offAtStart = button == form->btnOKKeyword || button == form->btnCancelKeyword ||
                                button == form->btnCancelPositions;
        EXPECT_EQ(button->isEnabled(), !offAtStart);
    }
    EXPECT_EQ(Headers(form->lvTrackKeywords), (std::vector<std::string>{"Keyword", "URL"}));
    EXPECT_TRUE(form->lvTrackKeywords->CheckBoxes());
    EXPECT_EQ(Headers(form->lvTrackResults),
              (std::vector<std::string>{"Date", "Search Engine", "Search Term", "URL", "Position", "Backlinks"}));
    EXPECT_FALSE(form->lvTrackResults->CheckBoxes());
    const std::pair<QLineEdit*, const char*> edits[] = {{form->editTrackKeyword1, "First Keyword:"},
                                                         {form->editTrackKeyword2, "Second Keyword:"},
                                                         {form->editTrackKeyword3, "Third Keyword:"},
                                                         {form->editTrackURL, "Enter URL:"}};
    // Each field's caption is the label the form layout pairs with it.
    auto* fields = qobject_cast<QFormLayout*>(form->panelCreateKeyword->layout());
    ASSERT_NE(fields, nullptr);
    for (const auto& [edit, caption] : edits) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(edit->parentWidget(), form->panelCreateKeyword);
        auto* label = qobject_cast<QLabel*>(fields->labelForField(edit));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), caption);
    }
    // The entry panel starts disabled, and EditIndex -1 means nothing is being edited.
    EXPECT_FALSE(form->panelCreateKeyword->isEnabled());
    EXPECT_EQ(form->EditIndex, -1);
}

TEST_F(PositionsTabTest, ShowingTheTabListsTheProjectsKeywordsOnly)
{
    Track("alpha");
    Track("beta");
    // A keyword of another profile, which the tab must not list.
    TKey foreign;
    foreign.profile_id = kProfile + 1;
    foreign.keyword = "gamma";
    foreign.url = TrackedUrl("gamma");
    AddKeyword(foreign);
    // Nothing is loaded before the tab is shown.
    EXPECT_FALSE(form->TrackedKeywordsLoaded);
    ShowTab();
    // Only this profile's keywords, in the order they were written.
    EXPECT_EQ(Rows(form->lvTrackKeywords),
              (std::vector<TRow>{{"alpha", TrackedUrl("alpha")}, {"beta", TrackedUrl("beta")}}));
    EXPECT_FALSE(form->panelCreateKeyword->isEnabled());
    EXPECT_FALSE(form->btnOKKeyword->isEnabled());
    EXPECT_FALSE(form->btnCancelKeyword->isEnabled());
    EXPECT_TRUE(form->pbTrack->isHidden());
}

TEST_F(PositionsTabTest, EachEnginesPositionAndCountIsShownAndStoredFailuresAsFailed)
{
    // Each figure pair is position / backlinks; MSN's backlinks are the second Yahoo count, which
    // is why "found" shows 8/56.
    struct TCase {
        std::string keyword;
        TOutcome outcome;
        TRow shown;   // Google, Yahoo, MSN: position / backlinks
        TRow stored;  // the same as stored
    } const cases[] = {
        {"found", {3, 1, 8, 1234, 56}, {"3/1234", "1/56", "8/56"}, {"3/1234", "1/56", "8/56"}},
        {"absent", {0, 0, 0, 0, 0}, {"Not Top 100/0", "Not Top 100/0", "Not Top 100/0"}, {"0/0", "0/0", "0/0"}},
        {"failing", {kFailed, kFailed, kFailed, kFailed, kFailed},
         {"Failed/Failed", "Failed/Failed", "Failed/Failed"}, {"-1/-1", "-1/-1", "-1/-1"}},
        {"mixed", {kFailed, 0, 12, 9, kFailed}, {"Failed/9", "Not Top 100/Failed", "12/Failed"},
         {"-1/9", "0/-1", "12/-1"}},
    };
    std::map<std::string, int32_t> ids;
    for (const auto& c : cases) {
        SetOutcome(c.keyword, c.outcome);
        ids[c.keyword] = Track(c.keyword);
    }
    // While a check runs, Update All and the list are off, Cancel is on and the progress bar
    // shows.
    ShowTab();
    form->btnUpdateAllKeywords->click();
    EXPECT_FALSE(form->btnUpdateAllKeywords->isEnabled());
    EXPECT_TRUE(form->btnCancelPositions->isEnabled());
    EXPECT_FALSE(form->lvTrackKeywords->isEnabled());
    EXPECT_FALSE(form->pbTrack->isHidden());
    ASSERT_TRUE(WaitPositionsIdle());
    ExpectIdleControls();
    // The progress bar counts one step per checked keyword: four here.
    EXPECT_EQ(form->pbTrack->value(), 4);

    const std::string today = TodayText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        const std::vector<TRow> rows = ResultsOf(c.keyword);
        // Each keyword gets three result rows: Google, Yahoo, MSN in that order.
        ASSERT_EQ(rows.size(), 3u) << Rows2Text(Rows(form->lvTrackResults));
        const char* engines[] = {"Google", "Yahoo", "MSN"};
        std::vector<TRow> expectedHistory;
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(rows[e][0], engines[e]);
            EXPECT_EQ(rows[e][2], TrackedUrl(c.keyword));
            // Shown text maps 0 to "Not Top 100" and -1 to "Failed"; the stored figures keep 0 and
            // -1.
            EXPECT_EQ(rows[e][3] + "/" + rows[e][4], c.shown[e]);
            const std::string& stored = c.stored[e];
            expectedHistory.push_back({engines[e], stored.substr(0, stored.find('/')),
                                       stored.substr(stored.find('/') + 1)});
        }
        EXPECT_EQ(History(ids[c.keyword]), expectedHistory);
    }
    // The three rows of one check carry one date, today's.
    for (int i = 0; i < form->lvTrackResults->ItemCount(); i += 3) {
        const std::string date = TMyListview::ItemText(form->lvTrackResults->Item(i), 0);
        EXPECT_EQ(date.rfind(today + " ", 0), 0u) << date;
        EXPECT_EQ(TMyListview::ItemText(form->lvTrackResults->Item(i + 2), 0), date);
    }

    // The history list shows what was stored, failures as "Failed" again.
    Select("mixed");
    // Selecting a keyword reloads the result list from its stored history, with the same
    // conversions.
    std::vector<TRow> shown = Rows(form->lvTrackResults, -1, 1);
    EXPECT_EQ(shown, (std::vector<TRow>{{"Google", "mixed", TrackedUrl("mixed"), "Failed", "9"},
                                        {"Yahoo", "mixed", TrackedUrl("mixed"), "Not Top 100", "Failed"},
                                        {"MSN", "mixed", TrackedUrl("mixed"), "12", "Failed"}}));
}

TEST_F(PositionsTabTest, RequestsFillEachTemplateAndEncodeTheTermAsItsEngineWants)
{
    // Keyword with a double space, '&' and '+', URL with spaces around it; what is stored is
    // trimmed.
    AddThroughTheForm("blue  widgets & co+", "", "", " http://www.mysite.com/p.html?a=1 ");
    ASSERT_EQ(Stored().size(), 1u);
    ShowTab();
    Tick("blue  widgets & co+");
    pauseRecorder.Take();
    form->btnUpdateSelectedKeyword->click();
    ASSERT_TRUE(WaitPositionsIdle());

    const auto google = server.RequestsTo(kGoogleSearch);
    ASSERT_EQ(google.size(), 2u);
    // Google gets '+' for each space, "%26" for '&' and "%2B" for '+', with hl=en added; its count
    // query puts hl first and sends the page URL unencoded after "link%3a".
    EXPECT_EQ(google[0].Query, "q=blue++widgets+%26+co%2B&start=0&num=100&hl=en");
    EXPECT_EQ(google[1].Query, "hl=en&q=link%3ahttp://www.mysite.com/p.html?a=1");
    const auto yahoo = server.RequestsTo(kYahooSearch);
    ASSERT_EQ(yahoo.size(), 1u);
    // Yahoo and MSN encode spaces as "%20" and add their own language or charset parameter.
    EXPECT_EQ(yahoo[0].Query, "p=blue%20%20widgets%20%26%20co%2B&b=0&n=100&ei=UTF-8");
    const auto msn = server.RequestsTo(kMsnSearch);
    ASSERT_EQ(msn.size(), 1u);
    EXPECT_EQ(msn[0].Query, "q=blue%20%20widgets%20%26%20co%2B&first=0&count=100&setlang=en");
    const auto counts = server.RequestsTo(kYahooCounts);
    ASSERT_EQ(counts.size(), 2u) << "the MSN figure is a second Yahoo count";
    for (const auto& r : counts)
        EXPECT_EQ(r.Query, "p=http://www.mysite.com/p.html?a=1&bwmf=u&bwms=p&fr2=seo-rd-se&bwm=i");

    // One pause after each of the three result pages, two of the worker's own.
    const std::vector<int> pauses = pauseRecorder.Take();
    // Five pauses, all within the 1000..3999 ms span of page and worker pauses.
    ASSERT_EQ(pauses.size(), 5u);
    for (int ms : pauses)
        EXPECT_TRUE(ms >= 1000 && ms < 4000) << ms;
}

TEST_F(PositionsTabTest, TheHistoryListShowsTheSelectedKeywordsStoredRows)
{
    const int32_t first = Track("first");
    const int32_t second = Track("second");
    // Records added here carry the current time, so the list shows a time of day for them.
    AddPositionRecord(first, "Google", 4, 100);
    AddPositionRecord(second, "Google", 9, 9);
    // Position 0 and backlinks -1 are shown as "Not Top 100" and "Failed".
    AddPositionRecord(first, "Yahoo", 0, -1);
    AddPositionRecord(first, "MSN", -1, 7);
    // A record written straight to the table at midnight is shown with the date only, unlike those
    // above.
    const TDateTime midnight = TDateTime::Encode(2026, 3, 4);
    {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "keyword_data");
        t.Insert();
        t.FieldByName("keyword_id").SetAsInteger(first);
        t.FieldByName("engine_name").SetAsString("Google");
        t.FieldByName("date").SetAsDateTime(midnight);
        t.FieldByName("position").SetAsInteger(0);
        t.FieldByName("backlinks").SetAsInteger(0);
        t.Post();
    }
    std::vector<TPositionRecord> stored;
    LoadPositionHistory(first, stored);
    // The four stored records of "first", in the order the list shows them.
    ASSERT_EQ(stored.size(), 4u);

    ShowTab();
    Select("first");
    // Selecting a row also fills the entry fields with its keyword and URL.
    EXPECT_EQ(form->editTrackKeyword1->text().toStdString(), "first");
    EXPECT_EQ(form->editTrackURL->text().toStdString(), TrackedUrl("first"));
    const std::string url = TrackedUrl("first");
    EXPECT_EQ(Rows(form->lvTrackResults),
              (std::vector<TRow>{
                  {PositionDateText(stored[0].date, true), "Google", "first", url, "4", "100"},
                  {PositionDateText(stored[1].date, true), "Yahoo", "first", url, "Not Top 100", "Failed"},
                  {PositionDateText(stored[2].date, true), "MSN", "first", url, "Failed", "7"},
                  {QLocale::system().toString(QDate(2026, 3, 4), QLocale::ShortFormat).toStdString(), "Google",
                   "first", url, "Not Top 100", "0"}}));
    EXPECT_NE(PositionDateText(stored[0].date, true).find(' '), std::string::npos) << "a time of day is shown";

    // Another keyword shows only its own record.
    Select("second");
    EXPECT_EQ(Rows(form->lvTrackResults, -1, 1),
              (std::vector<TRow>{{"Google", "second", TrackedUrl("second"), "9", "9"}}));
}

TEST_F(PositionsTabTest, NewKeywordsAreTestedOneByOneAgainstTheStoredOnes)
{
    ShowTab();
    // Checked one by one against what is stored so far: " shoes " is stored trimmed, the second
    // "shoes" then is a duplicate and is refused with a message, " boots " is stored.
    AddThroughTheForm(" shoes ", "shoes", " boots ", " http://www.mysite.com/ ");
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Second keyword is already in the list!"});
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{{"shoes", "http://www.mysite.com/"},
                                                                           {"boots", "http://www.mysite.com/"}}));
    dialogs.Clear();
    // Letter case counts; the same phrase for another page is another keyword.
    AddThroughTheForm("Shoes", "shoes", "", "http://www.mysite.com/");
    // "Shoes" differs by case and is stored, its second field "shoes" is refused; "shoes" with
    // another URL is stored too, giving four.
    AddThroughTheForm("shoes", "", "", "http://www.mysite.com/other.html");
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Second keyword is already in the list!"});
    EXPECT_EQ(Stored().size(), 4u);
    EXPECT_EQ(form->lvTrackKeywords->ItemCount(), 4);

    dialogs.Clear();
    // A blank first keyword or a blank URL, spaces only, is refused with a message and stores
    // nothing.
    AddThroughTheForm("   ", "third", "", "http://www.mysite.com/");
    AddThroughTheForm("third", "", "", "  ");
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>(2, "Please complete at least the first keyword and the URL!"));
    EXPECT_EQ(Stored().size(), 4u);
    // After each OK, accepted or refused, the panel goes back to browse state.
    EXPECT_FALSE(form->panelCreateKeyword->isEnabled()) << "back to browsing after every OK";
    EXPECT_TRUE(form->btnNewKeyword->isEnabled());
}

TEST_F(PositionsTabTest, AnEditThatWouldDuplicateAnotherKeywordChangesNothing)
{
    Track("alpha", "http://www.mysite.com/");
    Track("beta", "http://www.mysite.com/");
    ShowTab();
    struct TCase {
        std::string keyword, url;
        bool refused;
    } const cases[] = {
        {"alpha", "http://www.mysite.com/", true},
        {" alpha ", " http://www.mysite.com/ ", true},
        {"beta", "http://www.mysite.com/", false},   // unchanged: itself is no duplicate
        {"Alpha", "http://www.mysite.com/", false},  // case counts
        {"alpha", "http://www.mysite.com/b.html", false},
    };
    // Puts the second keyword back so every case starts from the same rows.
    auto editSecond = [&](const std::string& keyword, const std::string& url) {
        form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(1));
        form->btnEditKeyword->click();
        Type(form->editTrackKeyword1, keyword);
        Type(form->editTrackURL, url);
        form->btnOKKeyword->click();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword + " " + c.url);
        const auto before = Stored();
        // Text of the edited keyword before the case, for the refused check.
        const std::string current = before[1].first;
        dialogs.Clear();
        form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(1));
        form->btnEditKeyword->click();
        ASSERT_TRUE(form->btnOKKeyword->isEnabled());
        // While editing, only the first keyword field is used.
        EXPECT_FALSE(form->editTrackKeyword2->isEnabled());
        Type(form->editTrackKeyword1, c.keyword);
        Type(form->editTrackURL, c.url);
        form->btnOKKeyword->click();
        // Trimmed text is compared, so " alpha " duplicates "alpha" with the same URL; the
        // keyword's own text is no duplicate.
        if (c.refused) {
            EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"First keyword is already in your list!"});
            EXPECT_EQ(Stored(), before);
            // A refused edit leaves both the in-memory keyword and its row with the stored text.
            EXPECT_EQ(form->TrackedKeywords[1]->keyword, current) << "memory keeps the stored text";
            EXPECT_EQ(Rows(form->lvTrackKeywords)[1][0], current);
        } else {
            EXPECT_TRUE(dialogs.Texts().empty());
            EXPECT_EQ(Stored()[0], before[0]);
            // An accepted edit stores trimmed keyword and URL and leaves the other keyword alone.
            EXPECT_EQ(Stored()[1], std::make_pair(Trim(c.keyword), Trim(c.url)));
            editSecond("beta", "http://www.mysite.com/");  // back for the next case
            EXPECT_EQ(Stored(), before);
        }
    }
}

TEST_F(PositionsTabTest, ASortedListActsOnTheKeywordOfTheRowNotTheRowNumber)
{
    // Written in the order beta, alpha, gamma, so after sorting no row index matches its insertion
    // order.
    const int32_t beta = Track("beta");
    const int32_t alpha = Track("alpha");
    const int32_t gamma = Track("gamma");
    AddPositionRecord(alpha, "Google", 5, 50);
    AddPositionRecord(gamma, "Google", 6, 60);
    SetOutcome("beta", {2, 2, 2, 20, 20});
    ShowTab();
    // Sorted Z to A, rows read gamma, beta, alpha.
    ASSERT_EQ(SortDescending(), (std::vector<std::string>{"gamma", "beta", "alpha"}));

    // Selecting shows the row's own keyword and history.
    form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(0));
    EXPECT_EQ(form->editTrackKeyword1->text().toStdString(), "gamma");
    // Columns from Position on: gamma's own stored record.
    EXPECT_EQ(Rows(form->lvTrackResults, -1, 4), (std::vector<TRow>{{"6", "60"}}));

    // Edit and Cancel put back the edited keyword's text.
    form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(2));
    form->btnEditKeyword->click();
    // Edit takes the ID of the row's keyword, alpha at index 2.
    EXPECT_EQ(form->EditKeywordID, alpha);
    Type(form->editTrackKeyword1, "typed");
    form->btnCancelKeyword->click();
    // Cancel puts back the edited keyword's text, discarding what was typed.
    EXPECT_EQ(form->editTrackKeyword1->text().toStdString(), "alpha");

    // Edit and OK change the selected keyword only.
    ASSERT_EQ(SortDescending(), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(2));
    form->btnEditKeyword->click();
    Type(form->editTrackKeyword1, "aardvark");
    form->btnOKKeyword->click();
    // Stored order stays the insertion order; aardvark keeps alpha's URL.
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{
                            {"beta", TrackedUrl("beta")}, {"aardvark", TrackedUrl("alpha")}, {"gamma", TrackedUrl("gamma")}}));
    // The edited keyword's row stays selected and shows alpha's history.
    EXPECT_EQ(Rows(form->lvTrackResults, -1, 4), (std::vector<TRow>{{"5", "50"}})) << "the edited keyword's history";

    // Update Selected checks the ticked row's keyword and stores under its ID.
    ASSERT_EQ(SortDescending(), (std::vector<std::string>{"gamma", "beta", "aardvark"}));
    // Ticks the row of beta, the second after sorting.
    TMyListview::SetChecked(form->lvTrackKeywords->Item(1), true);
    form->btnUpdateSelectedKeyword->click();
    ASSERT_TRUE(WaitPositionsIdle());
    // One result page and one count query on Google: only beta was checked.
    EXPECT_EQ(server.RequestsTo(kGoogleSearch).size(), 2u);
    // Beta's three new records; alpha and gamma keep their single records.
    EXPECT_EQ(History(beta), (std::vector<TRow>{{"Google", "2", "20"}, {"Yahoo", "2", "20"}, {"MSN", "2", "20"}}));
    EXPECT_EQ(History(alpha).size(), 1u);
    EXPECT_EQ(History(gamma).size(), 1u);

    // Remove takes the ticked row's keyword, not the selected or the first one.
    ASSERT_EQ(SortDescending(), (std::vector<std::string>{"gamma", "beta", "aardvark"}));
    // The selected row is gamma and the ticked one aardvark; only the tick decides what is
    // removed.
    form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(0));
    TMyListview::SetChecked(form->lvTrackKeywords->Item(1), false);
    TMyListview::SetChecked(form->lvTrackKeywords->Item(2), true);
    form->btnRemoveKeyword->click();
    EXPECT_EQ(Stored(), (std::vector<std::pair<std::string, std::string>>{{"beta", TrackedUrl("beta")},
                                                                           {"gamma", TrackedUrl("gamma")}}));
    // Removing a keyword also removes its stored records.
    EXPECT_TRUE(History(alpha).empty()) << "its history went with it";
    EXPECT_EQ(Rows(form->lvTrackKeywords).size(), 2u);

    // After the tab is shown again and sorted, rows still name their keywords.
    form->pageAnalyze->setCurrentIndex(0);
    // Leaving the tab and showing it again; rows must still name their keywords after a new sort.
    form->pageAnalyze->setCurrentWidget(form->tabTrackSearchEngine);
    ASSERT_EQ(SortDescending(), (std::vector<std::string>{"gamma", "beta"}));
    form->lvTrackKeywords->setCurrentItem(form->lvTrackKeywords->Item(0));
    EXPECT_EQ(Rows(form->lvTrackResults, -1, 4), (std::vector<TRow>{{"6", "60"}}));
    form->btnEditKeyword->click();
    // Edit after the new sort still takes gamma's ID.
    EXPECT_EQ(form->EditKeywordID, gamma);
    form->btnCancelKeyword->click();
}

TEST_F(PositionsTabTest, EditNeedsASelectedRowAndRemoveNeedsATick)
{
    Track("alpha");
    ShowTab();
    // With no row selected, Edit shows an information dialog and stays in browse state.
    form->btnEditKeyword->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Information);
    EXPECT_EQ(dialogs.Shown()[0].text, "Please select a keyword to edit!");
    EXPECT_FALSE(form->btnOKKeyword->isEnabled());

    // A selected row without a tick is not removed.
    Select("alpha");
    form->btnRemoveKeyword->click();
    EXPECT_EQ(Stored().size(), 1u) << "a selected row without a tick stays";
}

TEST_F(PositionsTabTest, RemoveIsOffWhileAKeywordIsAddedOrEditedEvenWhenACheckEnds)
{
    Track("alpha");
    ShowTab();
    // Both ways into entry mode are checked, each with a row selected and ticked.
    for (QPushButton* enter : {form->btnNewKeyword, form->btnEditKeyword}) {
        SCOPED_TRACE(enter->objectName().toStdString());
        Select("alpha");
        Tick("alpha");
        enter->click();
        // In entry mode Remove and the list are off.
        ASSERT_TRUE(form->btnOKKeyword->isEnabled());
        EXPECT_FALSE(form->btnRemoveKeyword->isEnabled());
        EXPECT_FALSE(form->lvTrackKeywords->isEnabled());

        // A check that runs and ends meanwhile leaves them off.
        form->btnUpdateAllKeywords->click();
        // A check ending restores the check buttons but leaves Remove and the list off while entry
        // mode lasts.
        ASSERT_TRUE(WaitPositionsIdle());
        EXPECT_TRUE(form->btnUpdateAllKeywords->isEnabled());
        EXPECT_FALSE(form->btnRemoveKeyword->isEnabled());
        EXPECT_FALSE(form->lvTrackKeywords->isEnabled());
        form->btnRemoveKeywordClick();  // even when reached another way
        EXPECT_EQ(Stored().size(), 1u);

        // Cancel leaves entry mode, and only then Remove and the list come back.
        form->btnCancelKeyword->click();
        EXPECT_TRUE(form->btnRemoveKeyword->isEnabled());
        EXPECT_TRUE(form->lvTrackKeywords->isEnabled());
    }
}

TEST_F(PositionsTabTest, AResultForAKeywordRemovedMeanwhileIsDropped)
{
    const int32_t kept = Track("kept");
    const int32_t gone = Track("gone");
    ShowTab();
    // A worker that only waits on the latch keeps the positions slot active, so the form still
    // treats a check as running.
    ASSERT_TRUE(form->WorkerSlots.StartWorker(AnaPositionsFirst, form->Jobs->Channel,
                                              [l = latch](TWorkerToken) { l->Wait(); }));
    // Results below are posted under this worker's token.
    const TWorkerToken token = form->WorkerSlots[AnaPositionsFirst].thread_id;
    // The keyword goes while its check is under way.
    TKey doomed = *form->TrackedKeywords[1];
    // The keyword is removed from the database and from memory before its result arrives.
    DeleteKeyword(doomed);
    form->TrackedKeywords.pop_back();

    for (int32_t id : {gone, kept}) {
        auto r = std::make_unique<TDetailsRecord>();
        // Positions 1 for all three engines; int8 carries the keyword ID the form matches on.
        r->int1 = r->int2 = r->int3 = 1;
        r->str3 = id == kept ? "kept" : "gone";
        r->str2 = TrackedUrl(r->str3);
        r->int8 = id;
        Post(wcPositionResult, token, std::move(r));
    }
    // Lets the waiting worker end so the check can finish.
    latch->Open();
    ASSERT_TRUE(WaitPositionsIdle());
    // The result for the removed keyword is neither shown nor stored; the kept one gets three rows
    // and three records.
    EXPECT_TRUE(ResultsOf("gone").empty());
    EXPECT_TRUE(History(gone).empty());
    EXPECT_EQ(ResultsOf("kept").size(), 3u);
    EXPECT_EQ(History(kept).size(), 3u);
}

TEST_F(PositionsTabTest, AJobThatCannotRunReturnsToIdleAtOnce)
{
    Track("alpha");
    ShowTab();
    // No tick: the workers start, find nothing and end.
    form->btnUpdateSelectedKeyword->click();
    // Without a tick the workers start, find nothing and end; the controls return to idle and no
    // row is shown.
    ASSERT_TRUE(WaitPositionsIdle());
    ExpectIdleControls();
    EXPECT_EQ(form->lvTrackResults->ItemCount(), 0);

    // No worker can start: no code 1 will ever come.
    TWorkerSlots::SetThreadStartFailsForTesting(true);
    // No worker starts, so the form must go back to idle at once without waiting.
    form->btnUpdateAllKeywords->click();
    EXPECT_TRUE(PositionsIdle());
    ExpectIdleControls();
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(PositionsTabTest, CancelLetsTheKeywordsInHandFinishAndChecksNoOther)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(Track("kw" + std::to_string(i)));
    ShowTab();
    // Google result pages are held, so each worker stops on its first keyword.
    Gate(kGoogleSearch);
    form->btnUpdateAllKeywords->click();
    // Three held requests mean three workers each hold a keyword.
    ASSERT_TRUE(server.WaitForHeld(kGoogleSearch, 3, 5000));
    form->btnCancelPositions->click();
    EXPECT_FALSE(form->btnCancelPositions->isEnabled());
    // Cancel sets the shared stop flag and turns itself off.
    EXPECT_TRUE(form->Jobs->PositionInfo.stop);
    // The held keywords finish; no worker takes another.
    server.OpenGate(kGoogleSearch);
    ASSERT_TRUE(WaitPositionsIdle());
    ExpectIdleControls();

    int checked = 0;
    // A finished keyword has three stored records: three of the six were checked.
    for (int32_t id : ids)
        checked += History(id).size() == 3u;
    EXPECT_EQ(checked, 3);
    // Nine rows are three keywords of three engines; three Yahoo pages match them.
    EXPECT_EQ(form->lvTrackResults->ItemCount(), 9);
    EXPECT_EQ(server.RequestsTo(kYahooSearch).size(), 3u);
}

TEST_F(PositionsTabTest, ClosingOrDestroyingTheFormWhileChecksRunIsSafe)
{
    // First closed, then destroyed; a form destroyed in a round is made again for the next.
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        if (!form) {
            form = new TformAnalyze;
        }
        // Request counts start fresh each round.
        server.ClearRequests();
        // A prefix per round keeps the two rounds' keywords apart.
        for (int i = 0; i < 5; ++i)
            Track(std::string(destroy ? "d" : "c") + std::to_string(i));
        ShowTab();
        const std::string gate = kYahooSearch;
        Gate(gate);
        form->btnUpdateAllKeywords->click();
        // Each of three workers is held on its first Yahoo page.
        ASSERT_TRUE(server.WaitForHeld(gate, 3, 5000));

        // The weak pointer shows when the workers have let go of the shared state.
        std::weak_ptr<TAnalyzeJobs> jobs = form->Jobs;
        QElapsedTimer clock;
        clock.start();
        if (destroy) {
            delete form;
            form = nullptr;
        } else {
            // Closing drops the form's keyword list.
            EXPECT_TRUE(form->close());
            EXPECT_TRUE(form->TrackedKeywords.empty());
        }
        // Closing or destroying returns within a second; held workers are not waited for.
        EXPECT_LT(clock.elapsed(), 1000) << "nothing waits for the workers";
        server.OpenGate(gate);
        // A destroyed form leaves only the workers to free the shared state; a closed one stays
        // and goes idle.
        if (destroy)
            ASSERT_TRUE(WaitUntil([&] { return jobs.expired(); }, 15000));
        else
            ASSERT_TRUE(WaitPositionsIdle());

        // The keywords in hand finish their requests; no other is started and
        // nothing is stored once the form has let go of its keywords.
        EXPECT_EQ(server.RequestsTo(kYahooSearch).size(), 3u);
        // Each held keyword finished its Yahoo and MSN pages, and no fourth keyword was started.
        EXPECT_EQ(server.RequestsTo(kMsnSearch).size(), 3u);
        TKeyList all;
        LoadKeywords(kProfile, all);
        // No keyword of either round has stored records, since the form let go of its keywords
        // before any result came back.
        for (const auto& key : all)
            EXPECT_TRUE(History(key->ID).empty()) << key->keyword;
    }
}
