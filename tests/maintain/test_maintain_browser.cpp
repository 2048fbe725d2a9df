// A generated link directory opened in the embedded browser through file://
// URLs: the directory links lead from page to page.
#include "PageScript.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uBrowser.h"
#include "uLinkCategories.h"
#include "uLinkGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

constexpr int LoadLimitMs = 10000;

std::string EvalText(TWebBrowser& browser, const QString& script)
{
    return Eval(browser, script, LoadLimitMs).toString().toStdString();
}

std::string Title(TWebBrowser& browser)
{
    return EvalText(browser,
                    "document.querySelector('h1') ? document.querySelector('h1').textContent : document.title");
}

// Clicks the directory link with that text, as a visitor would, and waits for
// the page it leads to.
void Follow(TWebBrowser& browser, const std::string& text)
{
    const QString before = browser.View()->url().toString();
    // The text travels as JSON data, never as script.
    const QString args = QString::fromUtf8(QJsonDocument(QJsonArray {QString::fromStdString(text)}).toJson(QJsonDocument::Compact));
    const std::string clicked = EvalText(browser, "(function(t){for (const a of document.querySelectorAll('a'))"
                                              " if (a.textContent === t) { a.click(); return 'yes'; }"
                                              " return 'no';})(" + args + "[0])");
    ASSERT_EQ(clicked, "yes") << text;
    ASSERT_TRUE(WaitUntil([&] { return browser.View()->url().toString() != before && !browser.Busy(); }, LoadLimitMs));
}

}  // namespace

TEST(GeneratedDirectoryInBrowser, DirectoryLinksLeadToTheirPages)
{
    TTempDatabase db;
    TTempFolder tmp;
    TLinkCategoryList list;
    LoadLinkCategories(7, list);
    const int root = list.at(0)->ID;
    // Names whose folder holds "#" and "%", and an extension in capitals: a
    // file system that tells case apart must still find every page.
    SaveLinkCategory({0, 7, root, "C# & 100% Tools"});
    list.clear();
    LoadLinkCategories(7, list);
    SaveLinkCategory({0, 7, list.at(1)->ID, "Free Stuff"});

    const std::string links = tmp.Path() + "/links";
    const std::string rootUrl = QUrl::fromLocalFile(QString::fromStdString(links + "/")).toString().toStdString();
    std::vector<std::string> log;
    GenerateLinkPages(7, {links, ".HTM", rootUrl, "<html><head><title><%page_title%></title></head><body><%links%></body></html>\r\n"},
                      log);

    TWebBrowser browser(nullptr, false);
    browser.resize(800, 600);
    browser.show();
    // The program's navigation loads web addresses only: the local pages are
    // opened by the engine itself, as a visitor would open them.
    bool loaded = false;
    QObject::connect(browser.View(), &QWebEngineView::loadFinished, [&] { loaded = true; });
    browser.View()->load(QUrl(QString::fromStdString(rootUrl + "index.HTM")));
    ASSERT_TRUE(WaitUntil([&] { return loaded; }, LoadLimitMs));
    EXPECT_EQ(EvalText(browser, "document.title"), "Links");

    Follow(browser, "C# & 100% Tools");
    EXPECT_EQ(Title(browser), "C# & 100% Tools");
    Follow(browser, "Free Stuff");
    EXPECT_EQ(Title(browser), "Free Stuff");
    EXPECT_EQ(browser.View()->url().toLocalFile().toStdString(), links + "/c#-&-100%-tools/free-stuff/index.HTM");
    // And back up through the breadcrumb.
    Follow(browser, "C# & 100% Tools");
    EXPECT_EQ(Title(browser), "C# & 100% Tools");
    Follow(browser, "Directory Home");
    EXPECT_EQ(EvalText(browser, "document.title"), "Links");
}
