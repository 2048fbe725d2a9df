// The tabs "Directory Submission" and "Submission History" of the Promote
// section, driven through the form.
#include "PromoteTabSupport.h"
#include "PromoteTestSupport.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "myListView.h"
#include "uBrowser.h"
#include "uFormNewLink.h"
#include "uFormPromote.h"
#include "uMain.h"
#include "uProfileEditForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Docks a Promote form into a TMain whose timer is stopped, on a temporary database, with a
// loopback HTTP server that supplies directory pages and scripted dialogs that record message
// boxes.
class PromoteTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = new TMain;
        main->Timer->stop();
        form = new TformPromote;
        main->DockSection(form);
    }
    void TearDown() override
    {
        // The form is deleted before the TMain it was docked into.
        delete form;
        delete main;
    }
    // Shows the section with `tab` in front (a show of the tab runs its handler).
    void ShowTab(QWidget* tab)
    {
        main->show();
        // A tab's handler runs when it is shown, so each branch first selects a different tab and
        // then the target, making the final setCurrentWidget a real change; the history tab lives
        // in pageFindWebsites under tabFindWebsites.
        if (tab == form->tabSubmissionHistory) {
            form->pagePromote->setCurrentWidget(form->tabFindWebsites);
            form->pageFindWebsites->setCurrentWidget(form->tabFindForms);
            form->pageFindWebsites->setCurrentWidget(tab);
        } else {
            form->pagePromote->setCurrentWidget(form->tabFindWhoLinks);
            form->pagePromote->setCurrentWidget(tab);
        }
    }
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> out;
        // Flattens tvDir into group names, each followed by its directories indented with two
        // blanks.
        for (int g = 0; g < form->tvDir->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = form->tvDir->topLevelItem(g);
            out.push_back(group->text(0).toStdString());
            for (int d = 0; d < group->childCount(); ++d)
                out.push_back("  " + group->child(d)->text(0).toStdString());
        }
        return out;
    }
    QTreeWidgetItem* Node(int group, int child = -1) const
    {
        QTreeWidgetItem* g = form->tvDir->topLevelItem(group);
        // A child of -1 returns the group node itself.
        return child < 0 ? g : g->child(child);
    }
    // The address currently loaded in the directory browser's view.
    std::string Shown() const { return form->dirweb->View()->url().toString().toStdString(); }

    TTempDatabase db;
    TLoopbackHttpServer server;
    TScriptedDialogs dialogs;
    TMain* main = nullptr;
    TformPromote* form = nullptr;
};

}  // namespace

TEST_F(PromoteTabsTest, DirectoryTabShowsItsControls)
{
    const std::pair<const char*, const char*> texts[] = {
        {"btnDirEditAutoValues", "Edit Auto Complete Values"},
        {"btnDirCreateOutgoing", "Create Outgoing Link"},
        {"btnDirAutoComplete", "Auto Complete"},
    };
    for (const auto& [name, text] : texts) {
        // Each button is looked up by object name, so the test also checks those names.
        auto* button = form->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text().toStdString(), text);
    }
    EXPECT_EQ(form->labelDirectoryInfoLarge->text().toStdString(), "Directory Submission");
    EXPECT_EQ(form->labelDirectoryInfoSmall->text().toStdString(),
              "Use this tool to submit your website to various web directories.");
    for (const char* name : {"tvDir", "dirweb", "sbDirectory", "inviWeb"})
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
}

TEST_F(PromoteTabsTest, TheTreeFollowsTheTableEachTimeTheTabIsShown)
{
    // Rows are id, name, parent id, site URL, submit URL; groups have parent 0.
    SetDirectories({{1, "General", 0, "", ""},
                    {2, "Alpha", 1, "http://alpha.com/", "http://alpha.com/add"},
                    {3, "Empty group", 0, "", ""},
                    {4, "Orphan", 77, "http://o.com/", "http://o.com/add"},
                    {5, "Below a directory", 2, "http://b.com/", "http://b.com/add"},
                    {6, "Beta", 1, "http://beta.com/", "http://beta.com/add"}});
    ShowTab(form->tabDirectory);
    // Only directories under a group appear, in table order; "Orphan" (parent 77) and the child of
    // directory 2 are left out, while the empty group still shows.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"General", "  Alpha", "  Beta", "Empty group"}));

    SetDirectories({{1, "General", 0, "", ""}, {7, "Gamma", 1, "http://g.com/", "http://g.com/add"}});
    // Changing the table alone leaves the tree as it was.
    EXPECT_EQ(Tree().size(), 4u) << "not until the tab is shown again";
    ShowTab(form->tabDirectory);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"General", "  Gamma"}));

    // An empty table gives an empty tree.
    SetDirectories({});
    ShowTab(form->tabDirectory);
    EXPECT_TRUE(Tree().empty());
}

TEST_F(PromoteTabsTest, EachDirectoryNodeOpensItsOwnRowsPage)
{
    // Names that differ only by case, repeat the group's name, or begin with a blank must still
    // each open their own submit page.
    SetDirectories({{1, "Same", 0, "", ""},
                    {2, "Dir", 1, "http://dir-upper.com/", server.Url("/upper")},
                    {3, "dir", 1, "http://dir-lower.com/", server.Url("/lower")},
                    {4, "Same", 1, "http://same.com/", server.Url("/same")},
                    {5, " Blank", 1, "http://blank.com/", server.Url("/blank")},
                    {6, "No page", 1, "http://nopage.com/", ""}});
    ShowTab(form->tabDirectory);
    struct TCase {
        int child;
        const char* path;
    };
    // The order 1, 0, 2, 3 makes each selection load a different page.
    for (const TCase& c : {TCase{1, "/lower"}, TCase{0, "/upper"}, TCase{2, "/same"}, TCase{3, "/blank"}}) {
        SCOPED_TRACE(c.path);
        form->tvDir->setCurrentItem(Node(0, c.child));
        EXPECT_TRUE(WaitUntil([&] { return Shown() == server.Url(c.path); }, 10000)) << Shown();
    }
    // A group or a directory without a page leaves the page as it was.
    form->tvDir->setCurrentItem(Node(0));
    form->tvDir->setCurrentItem(Node(0, 4));
    // A predicate that is never true just runs the event loop for 300 ms, giving any wrong
    // navigation time to happen.
    WaitUntil([] { return false; }, 300);
    // Selecting the group and then "No page" (empty submit URL) leaves "/blank" loaded.
    EXPECT_EQ(Shown(), server.Url("/blank"));
}

TEST_F(PromoteTabsTest, OnlyWebAddressesAreOpenedInTheBrowser)
{
    // A javascript: and a file: submit URL must not be loaded, only the http one.
    SetDirectories({{1, "Group", 0, "", ""},
                    {2, "Script", 1, "http://s.com/", "javascript:alert(1)"},
                    {3, "Local file", 1, "http://f.com/", "file:///etc/passwd"},
                    {4, "Web", 1, "http://w.com/", server.Url("/web")}});
    ShowTab(form->tabDirectory);
    form->tvDir->setCurrentItem(Node(0, 2));
    // The web page is loaded first, so a refused address can be seen leaving it in place.
    ASSERT_TRUE(WaitUntil([&] { return Shown() == server.Url("/web"); }, 10000));
    for (int child : {0, 1}) {
        SCOPED_TRACE(child);
        form->tvDir->setCurrentItem(Node(0, child));
        WaitUntil([] { return false; }, 300);
        EXPECT_EQ(Shown(), server.Url("/web"));
        // Each refusal leaves a status bar message containing "not a web address".
        EXPECT_NE(form->sbDirectory->currentMessage().toStdString().find("not a web address"), std::string::npos);
    }
}

TEST_F(PromoteTabsTest, CreateOutgoingLinkOffersTheSelectedDirectorysOwnSite)
{
    SetDirectories({{1, "Twin", 0, "", ""},
                    {2, "Twin", 1, " http://twin.com/ ", server.Url("/twin")},
                    {3, " Leading", 1, "http://leading.com/", server.Url("/leading")},
                    {4, "No site", 1, "", server.Url("/nosite")}});
    ShowTab(form->tabDirectory);
    // The dialog is created with main as parent; the watcher below acts only while this dialog is
    // the active modal widget.
    auto* dialog = new TformNewLink(main);
    std::vector<std::string> offered;
    QTimer watcher;
    // Every 10 ms, if the dialog is up, records what the outgoing box offers and rejects, so the
    // click returns.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != dialog)
            return;
        offered.push_back(dialog->editOutgoing->text().toStdString());
        dialog->reject();
    });
    watcher.start(10);

    // With no selection, or with a group selected, the button opens nothing.
    form->tvDir->setCurrentItem(nullptr);
    form->btnDirCreateOutgoing->click();
    form->tvDir->setCurrentItem(Node(0));  // a group
    form->btnDirCreateOutgoing->click();
    EXPECT_TRUE(offered.empty());

    for (int child : {0, 1, 2}) {
        // The box is filled beforehand, so each offer must replace it: the blank-padded site comes
        // back trimmed, and a directory without a site gives an empty box.
        dialog->editOutgoing->setText("left over");
        form->tvDir->setCurrentItem(Node(0, child));
        form->btnDirCreateOutgoing->click();
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"http://twin.com/", "http://leading.com/", ""}));
    watcher.stop();
    delete dialog;
}

TEST_F(PromoteTabsTest, TheDirectoryButtonsWorkOnTheDirectoryBrowser)
{
    // A mapping to a column the table lacks shows that the walk reached the field.
    NavigateBrowser(ServeFormWithUnmappedField(server), form->dirweb);
    ASSERT_TRUE(WaitUntil([&] { return !form->dirweb->Busy(); }, 10000));
    form->btnDirAutoComplete->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "Field 'no_such_column' not found");
    // The other tab's Auto Complete works on its own browser, which has no form loaded, so no
    // second message box appears.
    form->btnAutoComplete->click();  // the other tab's browser shows no form
    EXPECT_EQ(dialogs.Shown().size(), 1u);

    auto* profile = new TformProfile(main);
    int opened = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != profile)
            return;
        ++opened;
        profile->reject();
    });
    watcher.start(10);
    // The Edit Auto Complete Values button must open the profile dialog once as a modal.
    form->btnDirEditAutoValues->click();
    EXPECT_EQ(opened, 1);
    watcher.stop();
    delete profile;
}

TEST_F(PromoteTabsTest, HistoryListsTheProjectsLinksEachTimeTheTabIsShown)
{
    const int mine = AddProjectRow(db.Path(), "Mine");
    const int other = AddProjectRow(db.Path(), "Other");
    main->ProfileID = mine;
    const TDateTime day = TDateTime::Encode(2023, 11, 2);
    const int a = AddLink(mine, "http://www.partner.com/links.html", day);
    AddLink(other, "http://other.com/", day);
    // The extra arguments 1, 1 set the link's other flags; the default TDateTime is the zero date.
    const int b = AddLink(mine, "http://inactive.com/", TDateTime(), 1, 1);

    EXPECT_EQ(form->lvHistory->columnCount(), 3);
    EXPECT_EQ(form->lvHistory->headerItem()->text(0).toStdString(), "Date");
    EXPECT_EQ(form->lvHistory->headerItem()->text(1).toStdString(), "Domain");
    EXPECT_EQ(form->lvHistory->headerItem()->text(2).toStdString(), "URL");
    // Three columns, Date, Domain and URL, with check boxes.
    EXPECT_TRUE(form->lvHistory->CheckBoxes());

    ShowTab(form->tabSubmissionHistory);
    auto rows = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < form->lvHistory->ItemCount(); ++i) {
            QTreeWidgetItem* item = form->lvHistory->Item(i);
            // Each row is rendered as link id (the item data), date, domain and URL joined by "|".
            out.push_back(std::to_string(TMyListview::ItemData(item)) + "|" + TMyListview::ItemText(item, 0) + "|" +
                          TMyListview::ItemText(item, 1) + "|" + TMyListview::ItemText(item, 2));
        }
        return out;
    };
    const std::string first = std::to_string(a) + "|" + ShortDateText(day) + "|partner.com|http://www.partner.com/links.html";
    const std::string second =
        std::to_string(b) + "|" + ShortDateText(TDateTime::Encode(1899, 12, 30)) + "|inactive.com|http://inactive.com/";
    EXPECT_EQ(rows(), (std::vector<std::string>{first, second}));

    const int c = AddLink(mine, "https://new.org/x", day);
    // A link added after the first showing appears only once the tab is shown again, at the end of
    // the list.
    ShowTab(form->tabSubmissionHistory);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows().back(), std::to_string(c) + "|" + ShortDateText(day) + "|new.org|https://new.org/x");
}
