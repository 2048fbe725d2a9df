// The captcha dialog and generated HTML in the embedded browser.
#include "LoopbackHttpServer.h"
#include "PageScript.h"
#include "ScriptedDialogs.h"
#include "uBrowser.h"
#include "uFormCaptcha.h"
#include "uPageAnalysisView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Time in milliseconds that BodyHtml lets Eval wait for its script result.
constexpr int LoadLimitMs = 15000;

// Reads the page body through a script and gives an empty string when the document has no body
// yet.
std::string BodyHtml(TWebBrowser& browser)
{
    return Eval(browser, "document.body ? document.body.innerHTML : ''", LoadLimitMs).toString().toStdString();
}

// Builds one result-table row: a link whose onclick fills the search form's query, then a
// right-aligned count. Row("Red Shoes", "2,048") is expected to become the line "red shoes --**--
// 2,048".
std::string Row(const std::string& keyword, const std::string& count)
{
    return "<tr><td><a href=\"#\" onclick=\"document.search_form.query.value = '" + keyword + "'\">" + keyword
        + "</a></td><td align=right>" + count + "</td></tr>";
}

// Opening tag of the results table; pages here put it before their rows so they match the layout
// the search reads.
const char* const kResultsStart = "<table cellspacing=\"1\" cellpadding=\"3\" width=\"400\" border=\"0\">";

} // namespace

// The dialog's children are found by object name, so these names, sizes and texts are all fixed by
// this test.
TEST(CaptchaDialog, ComponentsByName)
{
    TformCapt dialog;
    EXPECT_EQ(formCapt, &dialog);
    EXPECT_EQ(dialog.objectName().toStdString(), "formCapt");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Enter Code");
    EXPECT_EQ(dialog.size(), QSize(290, 224));
    ASSERT_NE(dialog.findChild<QWidget*>("panelMain"), nullptr);
    EXPECT_EQ(dialog.findChild<QWidget*>("panelMain")->height(), 120);
    auto* web = dialog.findChild<TWebBrowser*>("dirweb");
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(web->View()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    ASSERT_NE(dialog.findChild<QLineEdit*>("editCode"), nullptr);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("editCode")->font().pixelSize(), 19);
    ASSERT_NE(dialog.findChild<QLabel*>("labelCaseSensitive"), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>("labelCaseSensitive")->text().toStdString(), "(case sensitive)");
    ASSERT_NE(dialog.findChild<QPushButton*>("btnOK"), nullptr);
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnOK")->text().toStdString(), "OK");
}

TEST(CaptchaDialog, ShowsTheServiceImageAndSendsTheTypedCode)
{
    TLoopbackHttpServer server;
    int call = 0;
    server.OnRequest("/search.html", [&](const TLoopbackRequest&) {
        // The first POST gets the captcha page with hidden id 17; every later one gets a results
        // table with one row.
        if (++call == 1)
            return TLoopbackResponse::Ok("<p>Please enter image code:</p><table><tr><td rowspan=\"2\"><img src=\"img/code.png\" "
                                         "style=\"border: 0\"></td></tr></table><input type=\"hidden\" name=\"id\" value=\"17\">");
        return TLoopbackResponse::Ok(std::string(kResultsStart) + Row("Red Shoes", "2,048") + "</table>");
    });
    // The body is not a real PNG; the test only checks that the browser asked for it.
    server.On("/img/code.png", TLoopbackResponse::Ok("not really a picture", "image/png"));

    TKeywordHttpClient client(server.Url("/search.html"));
    client.SetTimeouts(2000, 5000);
    int formId = 0;
    // The session writes into formId: the first POST sends 0, and the hidden field on the captcha
    // page sets it to 17.
    TKeywordSession session = DesktopKeywordSession(client, formId);
    TScriptedDialogs dialogs;

    std::string shownBody;
    bool answered = false;
    bool reading = false;
    // The dialog runs modally inside the request; the watcher reads the shown
    // page without blocking and answers once the image is there.
    QTimer watcher;
    watcher.setInterval(50);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Skip ticks until the dialog is visible, while a read is still pending, or after the one
        // answer has been given.
        if (answered || reading || !formCapt || !formCapt->isVisible())
            return;
        reading = true;
        // ApplicationWorld is needed because scripts are off in this view, and that setting blocks
        // only the main world.
        formCapt->dirweb->View()->page()->runJavaScript(
            "document.body ? document.body.innerHTML : ''", QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                reading = false;
                const std::string body = v.toString().toStdString();
                // The page can show before the captcha markup arrives, so the timer retries every
                // 50 ms until an <img> appears.
                if (answered || body.find("<img") == std::string::npos)
                    return;
                answered = true;
                shownBody = body;
                // The code is typed with blanks around it; the second POST expects
                // security_code=AbC, so it is trimmed before sending.
                formCapt->editCode->setText("  AbC ");
                formCapt->btnOK->click();
            });
    });
    watcher.start();

    std::vector<std::string> list;
    // This call blocks while the modal dialog runs its own event loop, which is what lets the
    // watcher's timer fire.
    FindKeywordSuggestions(session, "red shoes", list);
    watcher.stop();

    ASSERT_TRUE(answered);
    EXPECT_THAT(list, ElementsAre("red shoes --**-- 2,048"));
    EXPECT_EQ(formId, 17);
    // The relative img src from the service is rewritten to an absolute URL on the server, and a
    // 240 by 80 size is added.
    EXPECT_THAT(shownBody, HasSubstr("src=\"" + server.Url("/img/code.png") + "\""));
    EXPECT_THAT(shownBody, HasSubstr("width=\"240\" height=\"80\""));
    EXPECT_THAT(formCapt->CaptchaHtml(), IsEmpty());  // released when the dialog closed
    EXPECT_THAT(dialogs.Texts(), IsEmpty());
    // The browser fetched the picture from the service itself.
    EXPECT_TRUE(WaitUntil([&] {
        const auto requests = server.Requests();
        return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.Path == "/img/code.png"; });
    }));
    std::vector<std::string> posts;
    for (const auto& r : server.Requests())
        if (r.Method == "POST")
            posts.push_back(r.Body);
    // The first POST has no code and id 0; the second puts the trimmed code first and carries id
    // 17.
    EXPECT_THAT(posts, ElementsAre("query=red shoes&submit=submit&id=0",
                                   "security_code=AbC&query=red shoes&submit=submit&id=17"));
    // formCapt still points at the dialog after the search, so the test deletes it here.
    delete formCapt;
}

TEST(CaptchaDialog, FailedRequestShowsItsMessage)
{
    TLoopbackHttpServer server;
    server.On("/search.html", TLoopbackResponse::WithStatus(503, "busy"));
    TKeywordHttpClient client(server.Url("/search.html"));
    int formId = 0;
    TKeywordSession session = DesktopKeywordSession(client, formId);
    TScriptedDialogs dialogs;
    std::vector<std::string> list;
    FindKeywordSuggestions(session, "shoes", list);
    EXPECT_THAT(list, IsEmpty());
    // The message carries the status line with its standard reason phrase, not the body "busy".
    EXPECT_THAT(dialogs.Texts(), ElementsAre("Error encountered during POST: HTTP/1.1 503 Service Unavailable"));
}

TEST(HtmlToBrowser, ClearFlagReplacesOtherwiseAppends)
{
    TWebBrowser browser(nullptr, false);
    browser.Navigate("about:blank");
    // With the clear flag set the body is replaced; without it the new HTML is appended.
    WriteHtmlToBrowser(&browser, "<p>one</p>", true);
    WriteHtmlToBrowser(&browser, "<p>two</p>", false);
    EXPECT_EQ(BodyHtml(browser), "<p>one</p><p>two</p>");
    // A full document with a doctype and CRLF also replaces the earlier content; only its body's
    // ending is checked.
    WriteHtmlToBrowser(&browser, "<!DOCTYPE html>\r\n<html><head><title>t</title></head><body><p>three</p></body></html>", true);
    EXPECT_THAT(BodyHtml(browser), ::testing::EndsWith("<p>three</p>"));
    EXPECT_THAT(BodyHtml(browser), ::testing::Not(HasSubstr("one")));
    // A null browser throws instead of being ignored.
    EXPECT_THROW(WriteHtmlToBrowser(nullptr, "<p>x</p>", true), std::runtime_error);
}
