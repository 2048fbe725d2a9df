// Auto-fill of submission forms, end to end: pages served from loopback,
// the shipped formtags rows, a profile_data row written here, and the real
// embedded browser.
#include "uHTMLHelper.h"

#include "LoopbackHttpServer.h"
#include "PageScript.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uBrowser.h"
#include "uDatabase.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace {

// Upper bound in milliseconds for each page load and each script evaluation.
constexpr int LoadLimitMs = 10000;
constexpr int ProfileId = 7;
// No profile_data row is ever written for this ID, so mapped fields resolve to empty values.
constexpr int ProfileWithoutData = 99;

// Non-ASCII letters, quotes, an ampersand and angle brackets check that the title reaches the DOM
// as plain text, unescaped and unchanged.
const char* const LinkTitle = "Größte \"Links\" & <Co>";

// Restores the one-minute load wait when a test that shortened it ends.
class TShortWait {
public:
    // SetAutoCompleteWaitLimit hands back the limit it replaces; the constructor keeps that value
    // so the destructor can put it back.
    explicit TShortWait(int steps) : previous_(SetAutoCompleteWaitLimit(steps)) {}
    ~TShortWait() { SetAutoCompleteWaitLimit(previous_); }

private:
    int previous_;
};

// Each test gets a fresh temporary database, a dialog recorder, a loopback server and an embedded
// browser, and SetUp writes profile 7's auto-complete values.
class AutoFillTest : public ::testing::Test {
protected:
    TTempDatabase db;
    TScriptedDialogs dialogs;
    TLoopbackHttpServer server;
    // Held through a pointer so a test can destroy the browser while an auto-complete run is
    // waiting on it.
    std::unique_ptr<TWebBrowser> browser = std::make_unique<TWebBrowser>();

    void SetUp() override
    {
        // The padded first name lets tests check trimming: the filled field and GetProfileValue
        // both yield "Anna".
        WriteProfile(ProfileId, {{"page_url", "http://my.site.test/"},
                                 {"link_title", LinkTitle},
                                 {"site_description", "Widgets, gadgets and more."},
                                 {"keywords", ""},
                                 {"first_name", "  Anna "},
                                 {"owner_name", "Anna Smith"},
                                 {"email", "anna@my.site.test"},
                                 {"username", "bob"},
                                 {"reciprocal_url", "http://my.site.test/links.html"}});
    }

    // Inserts one profile_data row for the profile; only the listed columns are set, each by its
    // column name.
    void WriteProfile(int profileId, const std::map<std::string, std::string>& values)
    {
        TTableCursor data;
        data.Open(db.Path(), "profile_data");
        data.Insert();
        data.FieldByName("profile_id").SetAsInteger(profileId);
        for (const auto& [column, value] : values)
            data.FieldByName(column).SetAsString(value);
        data.Post();
    }
    // Appends a formtags row after the ones already in the table; lookups let the first matching
    // row win, so an added row never overrides an earlier row with the same field name.
    void AddFormTag(const std::string& tagName, const std::string& tagValue)
    {
        TTableCursor tags;
        tags.Open(db.Path(), "formtags");
        tags.Insert();
        tags.FieldByName("tag_name").SetAsString(tagName);
        tags.FieldByName("tag_value").SetAsString(tagValue);
        tags.Post();
    }

    // Registers the page, navigates to it and waits until the browser stops being busy; returns
    // false if that takes longer than LoadLimitMs.
    bool Load(const std::string& path, const std::string& html,
              const std::string& contentType = "text/html; charset=utf-8")
    {
        server.On(path, TLoopbackResponse::Ok(html, contentType));
        browser->Navigate(server.Url(path));
        return WaitUntil([&] { return !browser->Busy(); }, LoadLimitMs);
    }
    // Reads the live document from the test's side.
    QVariant Eval(const std::string& script) { return ::Eval(*browser, QString::fromStdString(script), LoadLimitMs); }
    // Wrapping the script in String() turns booleans and numbers into text, so checks compare
    // strings such as "true" or "1".
    std::string Text(const std::string& script) { return Eval("String(" + script + ")").toString().toStdString(); }

    struct TExpect {
        const char* script;
        std::string value;
    };
    // Uses non-fatal checks, so every expectation is tried and each failure names the script that
    // read it.
    void ExpectDocument(const std::vector<TExpect>& expected)
    {
        for (const TExpect& e : expected)
            EXPECT_EQ(Text(e.script), e.value) << e.script;
    }
};

// Form a's elements are indexed 0 to 9, with the unnamed input at 8. In form b, the fieldset
// counts as element 4, so the inner reciprocal input is element 5. The iframe holds a form of its
// own with a url field.
const char* const TwoFormsPage = R"(<!DOCTYPE html>
<html><head><title>Submit your site</title></head><body>
<form id="a">
  <input type="text" name="url" value="old">
  <input type="text" name="EMAIL">
  <input type="text" name="email2" value="keep2">
  <input type="hidden" name="title" value="h">
  <input type="text" name="tags" value="preset">
  <select name="login"><option value="anna">A</option><option value="bob">B</option>
    <option value="carl" selected>C</option></select>
  <textarea name="description">old text</textarea>
  <input type="text" name="captcha" value="typed by the user">
  <input type="text" value="no name">
  <input type="submit" name="fname" value="Send">
</form>
<iframe srcdoc="&lt;form&gt;&lt;input name=&quot;url&quot; value=&quot;framed&quot;&gt;&lt;/form&gt;"></iframe>
<form id="b">
  <input type="radio" name="user" value="anna" checked><input type="radio" name="user" value="bob">
  <input type="text" name="name"><input type="text" name="name" value="x">
  <fieldset name="reciprocal"><input type="text" name="reciprocal"></fieldset>
</form>
</body></html>)";

TEST_F(AutoFillTest, FillsTheMappedFieldsOfEveryFormAndLeavesTheRestAlone)
{
    ASSERT_TRUE(Load("/submit", TwoFormsPage));
    // Waits for the iframe's form to exist, so the later check that it stays untouched is not
    // passed merely because the frame had not loaded.
    ASSERT_TRUE(WaitUntil([&] { return Text("frames[0].document.forms.length") == "1"; }, LoadLimitMs));

    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::Done);

    ExpectDocument({
        {"document.forms[0].elements.url.value", "http://my.site.test/"},
        {"document.forms[0].elements.EMAIL.value", "anna@my.site.test"},  // case of the name ignored
        {"document.forms[0].elements.email2.value", "keep2"},              // a longer name is no match
        {"document.forms[0].elements.title.value", LinkTitle},             // hidden; text travels intact
        {"document.forms[0].elements.tags.value", ""},                     // empty value empties
        {"document.forms[0].elements.login.value", "bob"},                 // SELECT by option value
        {"document.forms[0].elements.description.value", "Widgets, gadgets and more."},
        {"document.forms[0].elements.captcha.value", "typed by the user"},  // unmapped
        {"document.forms[0].elements[8].value", "no name"},
        {"document.forms[0].elements.fname.value", "Anna"},  // a button too; trimmed
        {"frames[0].document.forms[0].elements.url.value", "framed"},  // only the top document
        // Radios sharing a name: each takes the value, none is ticked or cleared.
        {"document.forms[1].elements[0].value", "bob"},
        {"document.forms[1].elements[0].checked", "true"},
        {"document.forms[1].elements[1].value", "bob"},
        {"document.forms[1].elements[1].checked", "false"},
        {"document.forms[1].elements[2].value", "Anna Smith"},
        {"document.forms[1].elements[3].value", "Anna Smith"},
        {"document.forms[1].elements[5].value", "http://my.site.test/links.html"},
    });
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(AutoFillTest, FillsAnXhtmlDocument)
{
    // Served as application/xhtml+xml, so the browser parses the page as XML.
    ASSERT_TRUE(Load("/page.xhtml", R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>x</title></head><body>
<form action="#"><p><input type="text" name="email" />
<select name="login"><option value="anna">A</option><option value="bob">B</option></select>
<textarea name="comments" rows="2" cols="5"></textarea></p></form>
</body></html>)",
                     "application/xhtml+xml; charset=utf-8"));
    // An XML-parsed document keeps tag names in lower case, whereas an HTML one reports "INPUT";
    // this proves that the XHTML path is the one being tested.
    ASSERT_EQ(Text("document.forms[0].elements[0].tagName"), "input");

    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::Done);
    ExpectDocument({
        {"document.forms[0].elements.email.value", "anna@my.site.test"},
        {"document.forms[0].elements.login.value", "bob"},
        {"document.forms[0].elements.comments.value", "Widgets, gadgets and more."},
    });
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(AutoFillTest, AProjectWithoutAutoCompleteValuesEmptiesTheMappedFields)
{
    ASSERT_TRUE(Load("/submit", R"(<form><input name="url" value="old"><textarea name="description">old</textarea>
<input name="captcha" value="typed"></form>)"));

    // With no row for the profile, every mapped field is emptied, while the unmapped captcha keeps
    // its typed text.
    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileWithoutData), TAutoCompleteResult::Done);
    ExpectDocument({
        {"document.forms[0].elements.url.value", ""},
        {"document.forms[0].elements.description.value", ""},
        {"document.forms[0].elements.captcha.value", "typed"},
    });
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(AutoFillTest, PagesWithNothingToFillDoNothingSilently)
{
    struct Case {
        const char* name;
        const char* path;
        const char* body;
        const char* contentType;
    } cases[] = {
        {"a page without forms", "/none", "<p>Nothing to submit here</p>", "text/html"},
        {"a plain text document", "/text", "<form><input name=\"url\"></form>", "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text/plain response shows the form markup as text, so the document holds no forms.
        ASSERT_TRUE(Load(c.path, c.body, c.contentType));
        EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::NoForms);
    }
    // A null browser is answered as NoForms, without a dialog.
    EXPECT_EQ(AutoCompleteForms(nullptr, ProfileId), TAutoCompleteResult::NoForms);
    EXPECT_TRUE(dialogs.Shown().empty());
}

// A formtags row that names no profile_data column stops the walk with the
// database's message in the default error box; what was written stays.
TEST_F(AutoFillTest, AMappingToAMissingColumnStopsTheWalkWithFieldNotFound)
{
    struct Case {
        const char* name;
        std::string column;
        std::string field;
        int profile;
    } cases[] = {
        {"no such column", "no_such_column", "nickname", ProfileId},
        {"table data is never read as SQL", "email FROM profile_data; DROP TABLE formtags; --", "alias", ProfileId},
        {"reported also for a project without a row", "nonexistent", "handle", ProfileWithoutData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must show exactly one error, so earlier cases' dialogs are cleared.
        dialogs.Clear();
        // Rows from earlier cases stay in formtags, but their field names do not occur on this
        // case's page.
        AddFormTag(c.column, c.field);
        // A distinct path per case forces a fresh navigation. The bad field sits after url and
        // title, and before email.
        ASSERT_TRUE(Load("/" + c.field, R"(<form><input name="url"></form>
<form><input name="title"><input name=")" + c.field + R"("><input name="email" value="untouched"></form>)"));

        EXPECT_EQ(AutoCompleteForms(browser.get(), c.profile), TAutoCompleteResult::Failed);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Error);
        EXPECT_EQ(dialogs.Shown()[0].text, "Field '" + c.column + "' not found");
        // Fields reached before the bad one keep what was written: profile values for profile 7,
        // and empty values for the profile without a row. The email field after the bad one stays
        // untouched.
        const bool filled = c.profile == ProfileId;
        ExpectDocument({
            {"document.forms[0].elements.url.value", filled ? "http://my.site.test/" : ""},
            {"document.forms[1].elements.title.value", filled ? LinkTitle : ""},
            {"document.forms[1].elements.email.value", "untouched"},
        });
    }
    // The formtags table still answers lookups, so the SQL-looking column name was never run as a
    // statement.
    EXPECT_EQ(LookupFormTag("url"), "page_url");
}

TEST_F(AutoFillTest, AFieldThatRefusesItsValueStopsTheWalkWithAClearMessage)
{
    // Maps a file input, whose value a script cannot set, so writing to it fails.
    AddFormTag("page_url", "upload");
    ASSERT_TRUE(Load("/upload", R"(<form><input name="title"><input type="file" name="upload">
<input name="email" value="untouched"></form>)"));

    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::Failed);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Error);
    // rfind from position 0 tests that the message starts with this prefix; the rest of the text
    // is not checked.
    EXPECT_EQ(dialogs.Shown()[0].text.rfind("Auto Complete stopped at the field 'upload': ", 0), 0u)
        << dialogs.Shown()[0].text;
    ExpectDocument({
        {"document.forms[0].elements.title.value", LinkTitle},
        {"document.forms[0].elements.email.value", "untouched"},
    });

    // The failed run is over: the next click runs again rather than being
    // taken for one still under way.
    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::Failed);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
}

TEST_F(AutoFillTest, APageThatNeverFinishesLoadingIsNotFilled)
{
    // The form arrives, then the server falls silent: the page stays loading.
    const std::string head = R"(<html><body><form><input name="url" value="old"></form>)";
    // The 2000 spaces pad the body, so the stall point lies after the form but before the end of
    // the page.
    TLoopbackResponse stalled = TLoopbackResponse::Ok(head + std::string(2000, ' ') + "<p>rest</p></body></html>");
    // Stalling 1000 bytes past the form keeps the response open for a minute, so the browser stays
    // busy after the form is parsed.
    stalled.StallAtByte = head.size() + 1000;
    stalled.StallMs = 60000;
    server.On("/stalled", stalled);
    browser->Navigate(server.Url("/stalled"));
    ASSERT_TRUE(WaitUntil([&] { return Text("document.forms.length") == "1"; }, LoadLimitMs));
    ASSERT_TRUE(browser->Busy());

    // The test expects a limit of 4 steps to give up in well under 5 s, instead of the one-minute
    // default, and to leave the field unfilled.
    TShortWait shortWait(4);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::StillLoading);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(Text("document.forms[0].elements.url.value"), "old");
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(AutoFillTest, ASecondClickDuringTheLoadWaitReturnsAtOnce)
{
    TLoopbackResponse slow = TLoopbackResponse::Ok(R"(<form><input name="url"></form>)");
    slow.DelayMs = 500;
    server.On("/slow", slow);
    browser->Navigate(server.Url("/slow"));

    bool firstFinished = false;
    std::optional<TAutoCompleteResult> second;
    bool secondRanInsideFirst = false;
    // Fires from the event processing inside the first call's load wait, so the second call starts
    // while the first is still waiting.
    QTimer::singleShot(0, [&] {
        second = AutoCompleteForms(browser.get(), ProfileId);
        // Records that the second call ran before the first returned and while the page was still
        // loading.
        secondRanInsideFirst = !firstFinished && browser->Busy();
    });
    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::Done);
    firstFinished = true;

    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, TAutoCompleteResult::AlreadyRunning);
    EXPECT_TRUE(secondRanInsideFirst);
    EXPECT_EQ(Text("document.forms[0].elements.url.value"), "http://my.site.test/");

    // Another browser is not held up by this one's run.
    TWebBrowser other;
    std::optional<TAutoCompleteResult> otherResult;
    browser->Navigate(server.Url("/slow"));
    // The other browser has loaded nothing. The call is answered NoForms while this browser's run
    // is waiting, so one browser's run does not block another's.
    QTimer::singleShot(0, [&] { otherResult = AutoCompleteForms(&other, ProfileId); });
    EXPECT_EQ(AutoCompleteForms(browser.get(), ProfileId), TAutoCompleteResult::Done);
    ASSERT_TRUE(otherResult.has_value());
    EXPECT_EQ(*otherResult, TAutoCompleteResult::NoForms);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(AutoFillTest, ABrowserClosedDuringTheLoadWaitEndsTheRunQuietly)
{
    TLoopbackResponse slow = TLoopbackResponse::Ok(R"(<form><input name="url"></form>)");
    slow.DelayMs = 500;
    server.On("/slow", slow);
    browser->Navigate(server.Url("/slow"));

    // The raw pointer outlives the unique_ptr's reset and is passed only into this call, which
    // must notice that the browser was destroyed.
    TWebBrowser* closing = browser.get();
    QTimer::singleShot(0, [&] { browser.reset(); });
    EXPECT_EQ(AutoCompleteForms(closing, ProfileId), TAutoCompleteResult::BrowserClosed);
    EXPECT_TRUE(dialogs.Shown().empty());
    // Gives the fixture a browser again, as every other test has.
    browser = std::make_unique<TWebBrowser>();
}

TEST_F(AutoFillTest, FormWalkRoutinesListTheFieldsOfEachForm)
{
    // The first form's elements are fieldset 0, a 1, button 2, unnamed input 3, select 4, output
    // 5, textarea 6 and a 7. The second form is empty.
    ASSERT_TRUE(Load("/walk", R"(<form><fieldset><input name="a"></fieldset><button name="b">B</button>
<input><select name="c"></select><output name="d"></output><textarea name="e"></textarea><input name="a"></form>
<form></form>)"));

    EXPECT_EQ(GetHtmlFormCount(browser.get()), 2);
    EXPECT_EQ(GetHtmlFormCount(nullptr), -1);
    auto first = GetHtmlForm(browser.get(), 0);
    ASSERT_TRUE(first.has_value());
    // Only input, select and textarea elements are listed: the fieldset, button and output are
    // left out, and an unnamed input gives "".
    EXPECT_EQ(GetHtmlFormFieldNames(*first), (std::vector<std::string>{"a", "", "c", "e", "a"}));
    auto second = GetHtmlForm(browser.get(), 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(GetHtmlFormFieldNames(*second).empty());
    EXPECT_FALSE(GetHtmlForm(browser.get(), 2).has_value());
    // Indexes past the last form and negative indexes both give no form.
    EXPECT_FALSE(GetHtmlForm(browser.get(), -1).has_value());

    SetHtmlFormFieldValue(*first, "a", "both");
    SetHtmlFormFieldValue(*first, "nobody", "x");
    // Setting by name writes every field of that name, elements 1 and 7. A name with no field
    // changes nothing and raises no error.
    EXPECT_EQ(Text("document.forms[0].elements[1].value + '|' + document.forms[0].elements[7].value"), "both|both");
}

TEST_F(AutoFillTest, LookupFormTagMatchesTheWholeNameWithoutRegardToCase)
{
    // The padded tag name checks that stored names are trimmed before matching.
    AddFormTag(" link_title ", "padded");
    AddFormTag("first_name", "dup");
    AddFormTag("last_name", "dup");
    struct Case {
        const char* field;
        const char* column;
    } cases[] = {
        {"url", "page_url"},      {"EMAIL", "email"},     {"E-Mail", "email"}, {"email2", ""},
        {"mai", ""},              {"", ""},               {"padded", "link_title"},
        {"dup", "first_name"},  // the first row in the table decides
    };
    // The field name must match a stored name as a whole, ignoring case; a partial or longer name,
    // or an empty one, maps to no column.
    for (const Case& c : cases)
        EXPECT_EQ(LookupFormTag(c.field), c.column) << c.field;
}

TEST_F(AutoFillTest, GetProfileValueReadsOnlyRealColumns)
{
    // Values come back trimmed, and column names are matched without regard to case.
    EXPECT_EQ(GetProfileValue(ProfileId, "first_name"), "Anna");
    EXPECT_EQ(GetProfileValue(ProfileId, "EMAIL"), "anna@my.site.test");
    EXPECT_EQ(GetProfileValue(ProfileWithoutData, "email"), "");
    // A missing column raises EDatabaseError naming the field, even when the profile has no row to
    // read.
    for (int profile : {ProfileId, ProfileWithoutData}) {
        try {
            GetProfileValue(profile, "email_address");
            ADD_FAILURE() << "no error for profile " << profile;
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Field 'email_address' not found");
        }
    }
}

}  // namespace
