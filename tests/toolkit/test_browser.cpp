// The embedded browser against pages of a loopback web server; nothing is
// loaded from anywhere but 127.0.0.1 and about:blank.
#include "uBrowser.h"

#include "LoopbackHttpServer.h"
#include "PageScript.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"

#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Upper bound for each load and each script answer. WaitUntil reports false once it has passed.
constexpr int LoadLimitMs = 5000;

class BrowserTest : public ::testing::Test {
protected:
    TLoopbackHttpServer server;

    std::string Url(const std::string& fileName) const { return server.Url("/" + fileName); }
    std::string Write(const std::string& fileName, const std::string& content)
    {
        // Names ending in .xhtml are served as XHTML, so the page is parsed as XML. For example,
        // "page.xhtml" (10 characters) ends in the 6-character suffix, while "none.html" is served
        // as HTML.
        const bool xhtml = fileName.size() > 6 && fileName.compare(fileName.size() - 6, 6, ".xhtml") == 0;
        server.On("/" + fileName, TLoopbackResponse::Ok(content, xhtml ? "application/xhtml+xml; charset=utf-8"
                                                                       : "text/html; charset=utf-8"));
        return Url(fileName);
    }
    // Loads a page and waits until it is there.
    static bool Load(TWebBrowser& browser, const std::string& url)
    {
        // NavigateBrowser returns at once. Busy stays true until the load ends, so this wait
        // covers both a page that arrives and one that fails.
        NavigateBrowser(url, &browser);
        return WaitUntil([&] { return !browser.Busy(); }, LoadLimitMs);
    }
    // Reads the live document from the test's side.
    static std::string EvalText(TWebBrowser& browser, const QString& script)
    {
        return Eval(browser, script, LoadLimitMs).toString().toStdString();
    }
};

// The first form mixes every control kind, a nameless input, and fields named length and elements
// that shadow the form's own properties. The images named forms and body shadow document
// properties, and the second form repeats one name.
const char* const FormsPage = R"(<!DOCTYPE html>
<html><head><title>forms</title></head><body>
<form name="forms" id="first">
  <input type="text" name="url" value="old">
  <input type="hidden" name="secret" value="h">
  <input type="checkbox" name="agree" value="yes">
  <input type="radio" name="choice" value="a" checked><input type="radio" name="choice" value="b">
  <select name="category"><option value="x">Ex</option><option value="y">Why</option></select>
  <textarea name="description">old text</textarea>
  <input value="no name">
  <button name="go">Go</button>
  <input name="length" value="shadows form.length"><input name="elements" value="shadows form.elements">
  <input type="file" name="upload">
</form>
<img name="forms"><img name="body">
<p>between</p>
<form><input name="title"><input name="title" value="second"></form>
</body></html>)";

// The same kinds of controls in an XHTML document, whose DOM keeps the lower-case tag names as
// written. The walk is expected to report them upper-case anyway.
const char* const XhtmlPage = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>x</title></head><body>
<form action="#"><p><input type="text" name="email" /><select name="s"><option value="1">one</option></select>
<textarea name="t" rows="2" cols="5"></textarea></p></form>
</body></html>)";

TEST_F(BrowserTest, NavigateReturnsAtOnceAndBusyEndsWhenThePageIsThere)
{
    TWebBrowser browser;
    const std::string page = Write("page.html", "<html><head><title>loaded</title></head><body></body></html>");
    struct Case {
        const char* name;
        std::string url;
        const char* title;  // nullptr: not checked
    } cases[] = {
        {"a page", page, "loaded"},
        {"a jump inside the same page loads nothing", page + "#part", "loaded"},
        {"a page that is not there", Url("missing.html"), nullptr},
        {"about:blank", "about:blank", ""},
    };
    // One browser serves every case, so each navigation starts from the page the previous case
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigateBrowser(c.url, &browser);
        // Busy must already be true when the call returns, even for the jump inside the same page
        // and for about:blank.
        EXPECT_TRUE(browser.Busy());
        EXPECT_TRUE(WaitUntil([&] { return !browser.Busy(); }, LoadLimitMs));
        if (c.title) {
            EXPECT_EQ(EvalText(browser, "document.title"), c.title);
        }
    }
}

TEST_F(BrowserTest, OnlyWebAddressesAreLoaded)
{
    TWebBrowser browser;
    std::vector<QString> statusTexts;
    // Every status text is collected, so each refused address must emit exactly one.
    QObject::connect(&browser, &TWebBrowser::StatusTextChange, [&](const QString& text) { statusTexts.push_back(text); });
    const std::string shown = Write("shown.html", "<html><head><title>shown</title></head><body></body></html>");
    // This page must still be the one shown after every refused address.
    ASSERT_TRUE(Load(browser, shown));
    server.On("/steal", TLoopbackResponse::Ok("stolen"));
    // A script that would send the page's cookie to /steal. Any request logged there means a
    // refused address ran.
    const std::string steal = "fetch('" + server.Url("/steal") + "?' + document.cookie)";

    // Script, file, data and ftp schemes, in mixed letter case or after a leading space, plus a
    // bare path and about:srcdoc, are all expected to be turned down without a load.
    const std::string refused[] = {
        "javascript:" + steal,
        "JavaScript:" + steal,
        " javascript:" + steal,
        "file:///etc/passwd",
        "FILE:///etc/passwd",
        "/etc/passwd",
        "data:text/html,<script>" + steal + "</script>",
        "about:srcdoc",
        "ftp://127.0.0.1/x",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        statusTexts.clear();
        NavigateBrowser(url, &browser);
        // Refusal happens inside the call: Busy never turns on, and the one status text matches
        // RefusedNavigationText for that address.
        EXPECT_FALSE(browser.Busy());
        ASSERT_EQ(statusTexts.size(), 1u);
        EXPECT_EQ(statusTexts[0].toStdString(), RefusedNavigationText(url));
    }
    // 300 ms of event processing gives any load or fetch that was wrongly started time to show
    // before the checks.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(browser.View()->url().toString().toStdString(), shown);
    EXPECT_EQ(EvalText(browser, "document.title"), "shown");
    // The server's log shows whether the fetch was ever sent.
    for (const TLoopbackRequest& r : server.Requests())
        EXPECT_NE(r.Path, "/steal");

    // A bare host name is a web address, as typed into an address box.
    ASSERT_TRUE(Load(browser, "127.0.0.1:" + std::to_string(server.Port()) + "/shown.html"));
    // The host:port/path form without a scheme must resolve to the same http URL as before.
    EXPECT_EQ(browser.View()->url().toString().toStdString(), shown);
}

TEST_F(BrowserTest, FormWalkReportsTagsAndNamesInDocumentOrder)
{
    struct Case {
        const char* name;
        std::string url;
        int forms;
        // One list of expected tag and name pairs per form, in document order.
        std::vector<std::vector<THtmlElement>> elements;
    } cases[] = {
        {"HTML page with two forms and names that shadow built-ins",
         Write("forms.html", FormsPage),
         2,
         {{{"INPUT", "url"},
           {"INPUT", "secret"},
           {"INPUT", "agree"},
           {"INPUT", "choice"},
           {"INPUT", "choice"},
           {"SELECT", "category"},
           {"TEXTAREA", "description"},
           {"INPUT", ""},
           {"BUTTON", "go"},
           {"INPUT", "length"},
           {"INPUT", "elements"},
           {"INPUT", "upload"}},
          {{"INPUT", "title"}, {"INPUT", "title"}}}},
        {"XHTML page reports upper-case tag names too",
         Write("page.xhtml", XhtmlPage),
         1,
         {{{"INPUT", "email"}, {"SELECT", "s"}, {"TEXTAREA", "t"}}}},
        {"page without forms", Write("none.html", "<p>nothing</p>"), 0, {}},
    };
    TWebBrowser browser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(browser, c.url));
        ASSERT_EQ(browser.FormCount(), c.forms);
        for (int f = 0; f < c.forms; ++f) {
            SCOPED_TRACE("form " + std::to_string(f));
            const auto& expected = c.elements[static_cast<size_t>(f)];
            // FormElementCount, FormElements, FormElement and FormElementByName must all agree
            // with the same list.
            EXPECT_EQ(browser.FormElementCount(f), static_cast<int>(expected.size()));
            EXPECT_EQ(browser.FormElements(f), expected);
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(browser.FormElement(f, static_cast<int>(i)), expected[i]);
                // Nameless controls are left out of the by-name check.
                if (!expected[i].Name.empty()) {
                    EXPECT_EQ(browser.FormElementByName(f, expected[i].Name), expected[i]);
                }
            }
            // An index one past the end, a negative index and an unknown name all give nullopt.
            EXPECT_EQ(browser.FormElement(f, static_cast<int>(expected.size())), std::nullopt);
            EXPECT_EQ(browser.FormElement(f, -1), std::nullopt);
            EXPECT_EQ(browser.FormElementByName(f, "no such field"), std::nullopt);
        }
        // A form index past the end is no form.
        EXPECT_EQ(browser.FormElementCount(c.forms), -1);
        EXPECT_TRUE(browser.FormElements(c.forms).empty());
        EXPECT_EQ(browser.FormElement(c.forms, 0), std::nullopt);
        // Writing into a form that is not there changes zero controls.
        EXPECT_EQ(browser.SetFormElementValue(c.forms, "url", "x"), 0);
    }
}

TEST_F(BrowserTest, ValueWritesReachTheRightControls)
{
    TWebBrowser browser;
    ASSERT_TRUE(Load(browser, Write("forms.html", FormsPage)));
    // The page's own "elements" field shadows form.elements here too.
    auto field = [](const char* name) { return QString("document.getElementsByName('%1')[0]").arg(name); };
    struct Case {
        const char* name;
        int form;
        std::string field;
        std::string value;
        // The number of controls the call reports it wrote.
        int written;
        QString check;  // evaluated afterwards
        std::string expected;
    } cases[] = {
        {"text input", 0, "url", "http://127.0.0.1/links.html", 1, field("url") + ".value",
         "http://127.0.0.1/links.html"},
        {"hidden input", 0, "secret", "", 1, field("secret") + ".value", ""},
        {"textarea", 0, "description", "line 1\nline 2", 1, field("description") + ".value",
         "line 1\nline 2"},
        {"select takes the option with that value", 0, "category", "y", 1,
         field("category") + ".selectedOptions[0].text", "Why"},
        {"names match exactly, case included", 0, "URL", "x", 0,
         field("url") + ".value", "http://127.0.0.1/links.html"},
        {"check box gets the value but is not ticked", 0, "agree", "1", 1,
         field("agree") + ".value + '/' + " + field("agree") + ".checked", "1/false"},
        {"every radio of a group is written, the ticked one stays ticked", 0, "choice", "v", 2,
         "Array.from(document.getElementsByName('choice')).map(e => e.value + e.checked).join()",
         "vtrue,vfalse"},
        {"buttons are left alone", 0, "go", "changed", 0, field("go") + ".value", ""},
        {"a name shadowing form.length is still a field", 0, "length", "L", 1,
         "document.getElementsByName('length')[0].value", "L"},
        {"two fields of one name in the second form", 1, "title", "T", 2,
         "Array.from(document.getElementsByName('title')).map(e => e.value).join()", "T,T"},
        {"unknown name", 0, "nothing", "x", 0, "document.title", "forms"},
        {"quotes, backslashes and a script end tag arrive as text", 0, "url",
         "a'b\"c\\d</script><script>document.title='pwned'</script>\xE2\x80\xA8\xC3\xA9", 1,
         field("url") + ".value + document.title",
         "a'b\"c\\d</script><script>document.title='pwned'</script>\xE2\x80\xA8\xC3\xA9" "forms"},
        {"a value that closes the script call is only text", 0, "secret", "'); document.title = 'pwned'; ('", 1,
         field("secret") + ".value + '|' + document.title", "'); document.title = 'pwned'; ('|forms"},
    };
    // The cases run in order on one page. So the case-mismatch case sees the URL written by the
    // first case, and the button keeps the empty value it was loaded with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(browser.SetFormElementValue(c.form, c.field, c.value), c.written);
        EXPECT_EQ(EvalText(browser, c.check), c.expected);
    }
}

TEST_F(BrowserTest, FieldNamesWithQuotesAndScriptTagsAreFoundAndWritten)
{
    // Names holding quotes, a backslash, a script end tag and a sequence that closes a bracketed
    // lookup must pass through the walk and the write as plain text.
    const std::vector<std::string> names = {
        "it's", "say \"hi\"", "back\\slash", "</script><script>document.title='pwned'</script>", "x']; alert(1); //",
    };
    std::string page = "<html><head><title>names</title></head><body><form>";
    for (const std::string& n : names) {
        std::string attr;
        // Only the double quote and < become entities, so the attribute parses back to exactly the
        // listed name.
        for (char ch : n)
            attr += ch == '"' ? std::string("&quot;") : ch == '<' ? std::string("&lt;") : std::string(1, ch);
        page += "<input name=\"" + attr + "\">";
    }
    page += "</form></body></html>";
    TWebBrowser browser;
    ASSERT_TRUE(Load(browser, Write("names.html", page)));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(browser.FormElement(0, static_cast<int>(i)), (THtmlElement{"INPUT", names[i]}));
        EXPECT_EQ(browser.FormElementByName(0, names[i]), (THtmlElement{"INPUT", names[i]}));
        EXPECT_EQ(browser.SetFormElementValue(0, names[i], "v" + std::to_string(i)), 1);
        // Each write is checked by element index, which the walk gives in document order.
        EXPECT_EQ(EvalText(browser, QString("document.forms[0].elements[%1].value").arg(i)), "v" + std::to_string(i));
    }
    // An unchanged title shows that no name ran as script.
    EXPECT_EQ(EvalText(browser, "document.title"), "names");
}

TEST_F(BrowserTest, BrowserRefusalReachesTheCaller)
{
    TWebBrowser browser;
    ASSERT_TRUE(Load(browser, Write("forms.html", FormsPage)));
    // A file field cannot be given a path by a page.
    EXPECT_THROW(browser.SetFormElementValue(0, "upload", "/etc/passwd"), std::runtime_error);
    // An empty value is accepted for the file field and counts as one written control.
    EXPECT_EQ(browser.SetFormElementValue(0, "upload", ""), 1);
}

TEST_F(BrowserTest, ClearThenPasteShowsOnlyTheNewHtml)
{
    // The report browser: our own HTML, page scripts off.
    TWebBrowser browser(nullptr, false);
    NavigateBrowser("about:blank", &browser);
    // No waiting here: the paste must land in the new blank document, not in
    // the one that is about to be replaced.
    browser.PasteHtmlAtEnd("<p id=\"one\">first</p>");
    // By the time the paste returns, the blank load has ended.
    EXPECT_FALSE(browser.Busy());
    browser.PasteHtmlAtEnd("<p id=\"two\">second</p><script>document.title = 'ran';</script>");
    // The trailing empty entry is the pasted script element, which has no id. With scripts off it
    // never runs, so the title stays empty.
    EXPECT_EQ(EvalText(browser, "Array.from(document.body.children).map(e => e.id).join()"), "one,two,");
    EXPECT_EQ(EvalText(browser, "document.title"), "");

    browser.ClearDocument();
    // ClearDocument empties the body without a new navigation.
    EXPECT_EQ(EvalText(browser, "document.body.innerHTML"), "");

    // Larger than what setHtml could take.
    const std::string big(3 * 1024 * 1024, 'x');
    // 3 MiB of text in one paste. The div's textContent is that text plus the 6 letters of
    // "Report", so 3145728 + 6 = 3145734.
    browser.PasteHtmlAtEnd("<div id=\"report\"><h1>Report</h1><p>" + big + "</p></div>");
    EXPECT_EQ(Eval(browser, "document.getElementById('report').textContent.length", LoadLimitMs).toInt(),
              static_cast<int>(big.size()) + 6);
    EXPECT_EQ(browser.FormCount(), 0);
}

TEST_F(BrowserTest, PageWithScriptsOffIsStillWalkable)
{
    TWebBrowser browser(nullptr, false);
    // With scripts off the inline script never runs, so the title stays "static" and the form is
    // still there to walk and write.
    ASSERT_TRUE(Load(browser, Write("scripted.html", R"(<html><head><title>static</title></head><body>
<form><input name="email"></form>
<script>document.title = 'scripted'; document.forms[0].remove();</script></body></html>)")));
    EXPECT_EQ(EvalText(browser, "document.title"), "static");
    ASSERT_EQ(browser.FormCount(), 1);
    EXPECT_EQ(browser.FormElements(0), (std::vector<THtmlElement>{{"INPUT", "email"}}));
    EXPECT_EQ(browser.SetFormElementValue(0, "email", "me@127.0.0.1"), 1);
    EXPECT_EQ(EvalText(browser, "document.forms[0].elements[0].value"), "me@127.0.0.1");

    // The same page with scripts on: the page's own script removed the form.
    browser.SetJavaScriptEnabled(true);
    // Loaded again with scripts on, the page's own script retitles the page and removes its only
    // form.
    ASSERT_TRUE(Load(browser, Url("scripted.html")));
    EXPECT_EQ(EvalText(browser, "document.title"), "scripted");
    EXPECT_EQ(browser.FormCount(), 0);
}

TEST_F(BrowserTest, PageScriptsCannotTamperWithTheWalk)
{
    TWebBrowser browser;
    // The page replaces JSON.stringify, Object.getOwnPropertyDescriptor and the forms getter on
    // Document.prototype. The walk must still count one form with its one input.
    ASSERT_TRUE(Load(browser, Write("hostile.html", R"(<html><body><form><input name="a"></form><script>
JSON.stringify = function () { return '"broken"'; };
Object.getOwnPropertyDescriptor = function () { throw new Error('broken'); };
Object.defineProperty(Document.prototype, 'forms', { get: function () { return []; } });
</script></body></html>)")));
    EXPECT_EQ(browser.FormCount(), 1);
    EXPECT_EQ(browser.FormElements(0), (std::vector<THtmlElement>{{"INPUT", "a"}}));
}

TEST_F(BrowserTest, APageThatStopsAnsweringDoesNotHangTheCaller)
{
    auto browser = std::make_unique<TWebBrowser>();
    ASSERT_TRUE(Load(*browser, Write("hung.html", R"(<html><body><form><input name="a"></form>
<script>setTimeout(function () { for (;;) {} }, 0);</script></body></html>)")));
    // From here on each script call gives up after 300 ms.
    browser->SetScriptTimeout(300);
    // The page's loop starts from a timer after the load: under load it may
    // not have started yet, so ask until the page no longer answers.
    EXPECT_TRUE(WaitUntil([&] { return browser->FormCount() == -1; }, 10000));
    // Once the page no longer answers, FormCount gives -1 while these calls throw runtime_error.
    EXPECT_THROW(browser->FormElements(0), std::runtime_error);
    EXPECT_THROW(browser->PasteHtmlAtEnd("<p>x</p>"), std::runtime_error);
    // The browser is destroyed while script answers may still be pending. The wait after it lets
    // any late callback run against the closed browser.
    browser.reset();
    // Answers that arrive late find nothing of the closed browser.
    WaitUntil([] { return false; }, 200);
}

}  // namespace
