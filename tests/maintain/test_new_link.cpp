/*
 * Tests the New Outgoing Link dialog and the text readers behind it. Free functions that pull a
 * meta description, a page title and a rank number out of fetched text are checked against tables
 * of cases. The fixture then builds a main window on profile 7, with a temporary database holding
 * a Books category, plus the dialog and the category picker. Outside hosts, the rank query among
 * them, are routed to a loopback server. Modal windows are driven by zero-delay timers that wait
 * until the window is shown and then click. Message boxes go to scripted dialogs, so their texts
 * and kinds can be checked.
 */
#include "ListViewReaders.h"
#include "LoopbackHttpServer.h"
#include "ProxyEnvironment.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uFormNewLink.h"
#include "uFormSelectCategory.h"
#include "uLinkCategories.h"
#include "uLinks.h"
#include "uMain.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The server answers this URL in SetUp with "Rank_1:1:4". The create test expects rank 4 from it,
// and another test swaps in a non-numeric answer.
const char* const RankUrl = "http://toolbarqueries.google.com/search";

// ------------------------------------------------------------ page readers

TEST(NewLinkPageReaders, MetaDescriptionIsTheFirstMetaTagThatMentionsIt)
{
    struct TCase {
        const char* page;
        const char* description;
    };
    // The match ignores case and the content is trimmed. A tag counts once "description" appears
    // anywhere in it, even inside a keywords value, and the first such tag wins. The content must
    // end in a quote, but the tag need not end in '>': the last two cases differ only in that
    // closing quote.
    const TCase cases[] = {
        {R"(<head><meta name="description" content=" A site "></head>)", "A site"},
        {R"(<META NAME="Description" CONTENT="Upper case">)", "Upper case"},
        {R"(<meta name="keywords" content="k"><meta name="description" content="second tag">)", "second tag"},
        // Any attribute that holds the word counts, and the first such tag wins.
        {R"(<meta property="og:description" content="og"><meta name="description" content="plain">)", "og"},
        {R"(<meta name="description" content="no closing quote>)", ""},
        {R"(<meta name="description">)", ""},
        {R"(<meta name="keywords" content="description of nothing">)", "description of nothing"},
        {"<html><body>no meta at all</body></html>", ""},
        {"", ""},
        {"<meta name=\"keywords\" content=\"k\">text <meta ", ""},
        {"<meta name=\"description\" content=\"unterminated tag", ""},
        {"<meta name=\"description\" content=\"unterminated \" tag", "unterminated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ExtractMetaDescription(c.page), c.description);
    }
}

TEST(NewLinkPageReaders, TitleIsTheTextOfTheFirstTitleTag)
{
    struct TCase {
        const char* page;
        const char* title;
    };
    // Tags inside the title are dropped and &amp; becomes &. An unclosed title runs to the end of
    // the page, and only the first title counts.
    const TCase cases[] = {
        {"<html><head><title>My Site</title></head></html>", "My Site"},
        {"<HTML><TITLE>Upper</TITLE>", "Upper"},
        {"<title>A <b>bold</b> &amp; plain</title>", "A bold & plain"},
        {"<title>First</title><title>Second</title>", "First"},
        {"<title>Unterminated <i>title", "Unterminated title"},
        {"<title></title>", ""},
        {"<html>no title</html>", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ExtractPageTitle(c.page), c.title);
    }
}

TEST(NewLinkPageReaders, HugePagesOfMetaTagsAreReadInOnePass)
{
    // Cutting the page down tag by tag copies the rest of it once per tag:
    // seconds on these pages (minutes on bigger ones) while the window hangs.
    // One pass takes milliseconds, so the bound below is far from both.
    QElapsedTimer clock;
    clock.start();
    std::string manyTags;
    // 300000 copies of an 8-byte tag make a 2.4 MB page with no description in it.
    for (int i = 0; i < 300000; ++i)
        manyTags += "<meta x>";
    EXPECT_EQ(ExtractMetaDescription(manyTags + R"(<meta name="description" content="at the end">)"), "at the end");
    EXPECT_EQ(ExtractMetaDescription(manyTags), "");
    std::string unterminated;
    for (int i = 0; i < 300000; ++i)
        unterminated += "<meta ";
    // Each "<meta " opens a tag that never closes, so nothing is found. After "<title>" the same
    // text gives an empty title, since none of it lies outside a tag.
    EXPECT_EQ(ExtractMetaDescription(unterminated), "");
    EXPECT_EQ(ExtractPageTitle("<title>" + unterminated), "");
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(NewLinkPageReaders, RankAnswerMustBeAWholeNumber)
{
    struct TCase {
        const char* answer;
        std::optional<int> rank;
    };
    // An optional sign followed by digits only is accepted. Trailing letters, a bare sign, an
    // empty answer or a number beyond int range all throw.
    const TCase cases[] = {
        {"0", 0}, {"7", 7}, {"10", 10}, {"-1", -1}, {"+5", 5},
        {"ab", std::nullopt}, {"4x", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        if (c.rank) {
            EXPECT_EQ(PageRankValue(c.answer), *c.rank);
        } else {
            // try/catch is used instead of EXPECT_THROW so the message text can be compared as
            // well.
            try {
                PageRankValue(c.answer);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "'" + std::string(c.answer) + "' is not a valid integer value");
            }
        }
    }
}

// ------------------------------------------------------------ the dialog

class NewLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Fixed outside hosts go to the loopback server; its own pages go direct.
        ::setenv("no_proxy", "127.0.0.1", 1);
        // This is the default rank answer for every test; a test may rebind it before clicking
        // create.
        server.On(RankUrl, TLoopbackResponse::Ok("Rank_1:1:4", "text/plain"));

        main = std::make_unique<TMain>();
        // Stopping the main window's timer keeps its timeouts from firing during the test.
        main->Timer->stop();
        // Profile 7 is the profile that StoredLinks and the category loads below use.
        main->ProfileID = 7;
        dialog = new TformNewLink(main.get());
        picker = new TformSelectCategory(main.get());

        TLinkCategoryList list;
        LoadLinkCategories(7, list);
        // The first loaded category is the root. Books is then saved and the list reloaded, and
        // Books comes second in it.
        root = list[0]->ID;
        SaveLinkCategory({0, 7, root, "Books"});
        list.clear();
        LoadLinkCategories(7, list);
        books = list[1]->ID;
    }
    void TearDown() override
    {
        // Only main is reset here. The other members go afterwards in reverse declaration order,
        // so the database outlives the window.
        main.reset();
    }

    // Shows the dialog modally and runs `act` inside its loop.
    int Run(QDialog* which, std::function<void()> act)
    {
        // A zero-delay timer fires only once exec has started its event loop. Waiting for
        // visibility makes act run against the shown dialog, and exec returns the dialog's result
        // code.
        QTimer::singleShot(0, which, [which, act] {
            if (WaitUntil([which] { return which->isVisible(); }))
                act();
        });
        return which->exec();
    }

    // Reads back profile 7's outgoing links straight from the database.
    static TLinkList StoredLinks()
    {
        TLinkList links;
        LoadOutgoingLinks(7, links);
        return links;
    }

    void FillBoxes()
    {
        // Every value has blanks around it, so tests can check which actions trim them.
        dialog->editOutgoing->setText("  http://www.partner.example.com/links/page.html ");
        dialog->editAnchor->setText(" Partner ");
        dialog->editDescription->setText(" A partner site ");
        dialog->editReciprocal->setText(" http://www.partner.example.com/back.html ");
        dialog->editContact->setText(" owner@partner.example.com ");
    }

    // Clicks the category button and chooses the named node in the picker
    // once it is up.
    void ChooseCategory(const std::string& name)
    {
        // The picker's own modal loop starts from the button click, so the choosing is queued on a
        // timer for that loop. The iterator does not stop at a match, so the last item with that
        // name wins.
        QTimer::singleShot(0, picker, [this, name] {
            if (!WaitUntil([this] { return picker->isVisible(); }))
                return;
            for (QTreeWidgetItemIterator it(picker->tvDir); *it; ++it)
                if ((*it)->text(0).toStdString() == name)
                    picker->tvDir->setCurrentItem(*it);
            picker->btnOK->click();
        });
        dialog->btnSelectCategory->click();
    }

    TTempDatabase db;
    TScriptedDialogs dialogs;
    TLoopbackHttpServer server;
    TProxyEnvironment proxy{server.BaseUrl()};  // puts no_proxy back too
    std::unique_ptr<TMain> main;
    TformNewLink* dialog = nullptr;
    TformSelectCategory* picker = nullptr;
    // IDs of the root and of the Books category, filled in by SetUp.
    int root = 0, books = 0;
};

// Message kinds in the order they were shown.
std::vector<TDialogRequest::Kind> Kinds(const TScriptedDialogs& d)
{
    std::vector<TDialogRequest::Kind> kinds;
    for (const auto& r : d.Shown())
        kinds.push_back(r.kind);
    return kinds;
}

}  // namespace

TEST_F(NewLinkTest, HasItsComponentsUnderTheirNames)
{
    EXPECT_EQ(dialog->objectName().toStdString(), "formNewLink");
    EXPECT_EQ(dialog->windowTitle().toStdString(), "New Outgoing Link");
    EXPECT_EQ(dialog->labelTitle->text().toStdString(), "Create Outgoing Link");
    EXPECT_EQ(dialog->labelInfo->text().toStdString(),
              "Use this tool to create a new outgoing link, generate the link page and upload it to your website.");
    // Each button must be reachable by findChild under its own object name and must carry its
    // caption.
    const std::pair<QPushButton*, const char*> buttons[] = {
        {dialog->btnSelectCategory, "Click To Select Category"}, {dialog->btnAutoComplete, "Auto Complete"},
        {dialog->btnCreateOutgoing, "Create Outgoing Link"},     {dialog->btnGeneratePage, "Generate Link Pages"},
        {dialog->btnUploadPage, "Upload Link Pages"},            {dialog->btnOK, "OK"},
    };
    for (const auto& [button, caption] : buttons) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(dialog->findChild<QPushButton*>(button->objectName()), button);
        EXPECT_EQ(button->text().toStdString(), caption);
    }
    for (const char* name : {"editOutgoing", "editAnchor", "editDescription", "editReciprocal", "editContact"})
        EXPECT_NE(dialog->findChild<QLineEdit*>(name), nullptr) << name;
    EXPECT_EQ(dialog->CategoryTag(), 0);
    // Each box is introduced by its label.
    const std::pair<const char*, QWidget*> labels[] = {
        {"Link Status:", dialog->cbLinkStatus},
        {"Link Type:", dialog->cbLinkType},
        {"Outgoing URL:", dialog->editOutgoing},
        {"Link Category:", dialog->btnSelectCategory},
        {"Anchor Text for Outgoing Link:", dialog->editAnchor},
        {"Outgoing Link Description:", dialog->editDescription},
        {"Reciprocal Link Location (if known):", dialog->editReciprocal},
        {"Contact Email (if known):", dialog->editContact},
    };
    // Labels are looked up by their text; each must be the buddy of its box and must have an
    // object name.
    for (const auto& [caption, box] : labels) {
        SCOPED_TRACE(caption);
        QLabel* found = nullptr;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().toStdString() == caption)
                found = l;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->buddy(), box);
        EXPECT_FALSE(found->objectName().isEmpty());
    }
}

TEST_F(NewLinkTest, ShowingStartsWithActiveLinkPartnerAndClearEmptiesTheBoxes)
{
    FillBoxes();
    dialog->SetCategoryTag(books);
    dialog->btnSelectCategory->setText("Books");
    dialog->cbLinkStatus->setCurrentIndex(1);
    dialog->cbLinkType->setCurrentIndex(1);

    // Clearing empties the boxes and resets the category tag and caption, but leaves the combo
    // boxes alone; showing the dialog sets those.
    ClearNewLinkForm(dialog);
    for (QLineEdit* e : {dialog->editOutgoing, dialog->editAnchor, dialog->editDescription, dialog->editReciprocal,
                         dialog->editContact})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_EQ(dialog->CategoryTag(), 0);
    EXPECT_EQ(dialog->btnSelectCategory->text().toStdString(), "Click To Select Category");
    EXPECT_EQ(dialog->cbLinkStatus->currentIndex(), 1);  // left to the showing

    QStringList seen;
    // Both runs see Active and Link Partner, even though the first run changed both combos before
    // closing.
    Run(dialog, [&] {
        seen << dialog->cbLinkStatus->currentText() << dialog->cbLinkType->currentText();
        dialog->cbLinkStatus->setCurrentIndex(1);
        dialog->cbLinkType->setCurrentIndex(1);
        dialog->btnOK->click();
    });
    Run(dialog, [&] {
        seen << dialog->cbLinkStatus->currentText() << dialog->cbLinkType->currentText();
        dialog->btnOK->click();
    });
    EXPECT_EQ(seen, (QStringList{"Active", "Link Partner", "Active", "Link Partner"}));
}

TEST_F(NewLinkTest, OkClosesWithOneAndStoresNothing)
{
    FillBoxes();
    dialog->SetCategoryTag(books);
    // OK closes with 1 without storing the boxes, asking for a rank or showing a message.
    EXPECT_EQ(Run(dialog, [&] { dialog->btnOK->click(); }), 1);
    EXPECT_TRUE(StoredLinks().empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(NewLinkTest, CreateStoresTheLinkWithTheSiteRootsRank)
{
    FillBoxes();
    dialog->SetCategoryTag(books);
    // Create stores the link, shows one information box and closes the dialog with 1.
    int result = Run(dialog, [&] {
        dialog->cbLinkStatus->setCurrentIndex(1);
        dialog->cbLinkType->setCurrentIndex(1);
        dialog->btnCreateOutgoing->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"The link has been added to your collection of outgoing links."});
    EXPECT_EQ(Kinds(dialogs), std::vector<TDialogRequest::Kind>{TDialogRequest::Information});

    const TLinkList links = StoredLinks();
    ASSERT_EQ(links.size(), 1u);
    const TLink& l = *links[0];
    EXPECT_EQ(l.profile_id, 7);
    // Combo index 1 is stored as the value 1, for both status and type.
    EXPECT_EQ(l.link_status, 1);
    EXPECT_EQ(l.link_type, 1);
    // Text values are stored trimmed of the blanks FillBoxes put around them.
    EXPECT_EQ(l.outgoing_url, "http://www.partner.example.com/links/page.html");
    EXPECT_EQ(l.link_category, books);
    EXPECT_EQ(l.anchor, "Partner");
    EXPECT_EQ(l.description, "A partner site");
    EXPECT_EQ(l.reciprocal_url, "http://www.partner.example.com/back.html");
    EXPECT_EQ(l.contact_email, "owner@partner.example.com");
    // 4 is the last field of the rank answer set in SetUp.
    EXPECT_EQ(l.page_rank, 4);
    EXPECT_EQ(l.meta_description, "");
    EXPECT_EQ(l.meta_keywords, "");
    // date_added holds today's date with no time: the current moment is decoded, and only year,
    // month and day are encoded again.
    int y, m, d, h, n, s, ms;
    TDateTime::Now().Decode(y, m, d, h, n, s, ms);
    EXPECT_EQ(l.date_added, TDateTime::Encode(y, m, d));
    EXPECT_TRUE(l.date_removed.IsZero());
    EXPECT_TRUE(l.date_reminder.IsZero());
    EXPECT_TRUE(l.date_renewal.IsZero());

    // One rank query, for the site root.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The rank host is a fixed outside host, so its request arrives through the proxy.
    EXPECT_TRUE(requests[0].Proxied);
    EXPECT_EQ(requests[0].Host, "toolbarqueries.google.com");
    // The query asks about the site root, without the page path.
    EXPECT_NE(requests[0].Query.find("&q=info:http://www.partner.example.com"), std::string::npos);
    EXPECT_EQ(requests[0].Query.find("links/page.html"), std::string::npos);
}

TEST_F(NewLinkTest, CreateNeedsACategoryButNotAUrl)
{
    // No category: a message, and the dialog stays as it was.
    FillBoxes();
    dialog->show();
    // The click is made on a shown, non-modal dialog so the check can see it stay visible after
    // the message.
    dialog->btnCreateOutgoing->click();
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please select a category!"});
    EXPECT_EQ(Kinds(dialogs), std::vector<TDialogRequest::Kind>{TDialogRequest::Information});
    EXPECT_TRUE(dialog->isVisible());
    // Nothing is trimmed or cleared when the create is refused.
    EXPECT_EQ(dialog->editAnchor->text().toStdString(), " Partner ");
    EXPECT_TRUE(StoredLinks().empty());
    EXPECT_EQ(server.RequestCount(), 0u);
    dialog->hide();

    // A category is enough: the empty URL is stored.
    dialogs.Clear();
    ClearNewLinkForm(dialog);
    dialog->SetCategoryTag(books);
    EXPECT_EQ(Run(dialog, [&] { dialog->btnCreateOutgoing->click(); }), 1);
    const TLinkList links = StoredLinks();
    ASSERT_EQ(links.size(), 1u);
    // The URL is not checked; an empty one is stored as it is.
    EXPECT_EQ(links[0]->outgoing_url, "");
    EXPECT_EQ(links[0]->link_category, books);
}

TEST_F(NewLinkTest, ARankAnswerThatIsNoNumberStopsTheCreate)
{
    server.On(RankUrl, TLoopbackResponse::Ok("Rank_1:1:ab", "text/plain"));
    FillBoxes();
    dialog->SetCategoryTag(books);
    dialog->show();
    // Called directly, the handler lets the parse error out, and nothing is stored or shown.
    EXPECT_THROW(dialog->btnCreateOutgoingClick(), std::runtime_error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(StoredLinks().empty());
    EXPECT_TRUE(dialogs.Shown().empty());
    // Through the button the default handler shows it, and the dialog stays.
    EXPECT_NO_THROW(dialog->btnCreateOutgoing->click());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(StoredLinks().empty());
    EXPECT_EQ(Kinds(dialogs), std::vector<TDialogRequest::Kind>{TDialogRequest::Error});
}

TEST_F(NewLinkTest, AutoCompleteFillsAnchorAndDescriptionFromThePage)
{
    server.On("/partner.html",
              TLoopbackResponse::Ok("<html><head><TITLE> Partner <b>Site</b> </TITLE>"
                                    "<meta name=\"description\" content=\"  We sell books. \"></head></html>"));
    server.On("/bare.html", TLoopbackResponse::Ok("<html><body>nothing here</body></html>"));
    struct TCase {
        const char* what;
        std::string url;
        const char* anchor;
        const char* description;
        const char* requested;  // path asked for, nullptr for none
    };
    const std::vector<TCase> cases = {
        {"page with title and description", server.Url("/partner.html"), "Partner Site", "We sell books.",
         "/partner.html"},
        // Blanks around the typed URL are no part of the address.
        {"blanks around the URL", "  " + server.Url("/partner.html") + " \t", "Partner Site", "We sell books.",
         "/partner.html"},
        {"page without either", server.Url("/bare.html"), "", "", "/bare.html"},
        {"page that does not exist", server.Url("/missing.html"), "", "", "/missing.html"},
        {"server that does not answer", "http://127.0.0.1:1/", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.ClearRequests();
        dialog->editOutgoing->setText(QString::fromStdString(c.url));
        // These old values show that a page without a title or description, or no page at all,
        // empties both boxes rather than keeping them.
        dialog->editAnchor->setText("old anchor");
        dialog->editDescription->setText("old description");
        dialog->btnAutoComplete->click();
        EXPECT_EQ(dialog->editAnchor->text().toStdString(), c.anchor);
        EXPECT_EQ(dialog->editDescription->text().toStdString(), c.description);
        const auto requests = server.Requests();
        if (c.requested) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Path, c.requested);
            EXPECT_FALSE(requests[0].Proxied);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        // The URL box keeps what was typed, blanks included.
        EXPECT_EQ(dialog->editOutgoing->text().toStdString(), c.url);
    }
    // No case shows a message, not even a failed fetch.
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(NewLinkTest, AutoCompleteWithoutAUrlAsksForOne)
{
    // A URL made only of blanks counts as none.
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(std::string("'") + typed + "'");
        dialogs.Clear();
        dialog->editOutgoing->setText(typed);
        dialog->editAnchor->setText("kept");
        dialog->btnAutoComplete->click();
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please enter the outgoing URL!"});
        EXPECT_EQ(Kinds(dialogs), std::vector<TDialogRequest::Kind>{TDialogRequest::Information});
        // A refused auto-complete leaves the other boxes alone.
        EXPECT_EQ(dialog->editAnchor->text().toStdString(), "kept");
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(NewLinkTest, CategoryButtonTakesWhatThePickerAnswers)
{
    ChooseCategory("Books");
    EXPECT_EQ(dialog->CategoryTag(), books);
    EXPECT_EQ(dialog->btnSelectCategory->text().toStdString(), "Books");
    // The root answers -1: the button keeps the category chosen before.
    ChooseCategory("Directory Structure");
    EXPECT_EQ(dialog->CategoryTag(), books);
    EXPECT_EQ(dialog->btnSelectCategory->text().toStdString(), "Books");
    // Cancelling the picker also leaves the tag unchanged.
    QTimer::singleShot(0, picker, [this] {
        if (WaitUntil([this] { return picker->isVisible(); }))
            picker->reject();
    });
    dialog->btnSelectCategory->click();
    EXPECT_EQ(dialog->CategoryTag(), books);
}

// A category's name is the user's own text: on the button it shows as typed,
// its "&" marking no shortcut and its "<...>" no tag.
TEST_F(NewLinkTest, TheCategoryButtonShowsTheNameAsTyped)
{
    const std::string name = "Tools & <Stuff>";
    SaveLinkCategory({0, 7, root, name});
    ChooseCategory(name);
    // The tag must now point to the new category rather than to Books.
    EXPECT_NE(dialog->CategoryTag(), books);
    EXPECT_EQ(ShownCaption(dialog->btnSelectCategory), name);
}

TEST_F(NewLinkTest, PageButtonsBringTheirMaintainTabForward)
{
    // A stand-in Maintain section with the tabs the main window looks for.
    auto* section = new QWidget;
    // The tab widget and its tabs are found by these object names.
    auto* pages = new QTabWidget(section);
    pages->setObjectName("pageMaintain");
    for (const char* name : {"tabLinkCategories", "tabAutoCreate", "tabFTPUpload"}) {
        auto* tab = new QWidget;
        tab->setObjectName(name);
        pages->addTab(tab, name);
    }
    main->SectionMaintain = section;
    // The main window is shown so the section can become visible.
    main->show();

    struct TCase {
        QPushButton* button;
        int result;
        const char* tab;
    };
    // Generate closes with 10 and Upload with 11, and each brings its own tab forward.
    const TCase cases[] = {
        {dialog->btnGeneratePage, 10, "tabAutoCreate"},
        {dialog->btnUploadPage, 11, "tabFTPUpload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // Each case starts from the first tab, so the switch can be seen.
        pages->setCurrentIndex(0);
        EXPECT_EQ(Run(dialog, [&] { c.button->click(); }), c.result);
        EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), c.tab);
        EXPECT_TRUE(section->isVisible());
    }
    // Neither button stores a link.
    EXPECT_TRUE(StoredLinks().empty());
    // Closing the window otherwise gives the cancel result.
    EXPECT_EQ(Run(dialog, [&] { dialog->close(); }), QDialog::Rejected);
}
