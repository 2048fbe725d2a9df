// The Maintain section's category and outgoing-link editors and its page
// generation button, on the offscreen platform with scripted message boxes.
#include "ListViewReaders.h"
#include "PictureMeasures.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "myListView.h"
#include "uDatabase.h"
#include "uFormMaintain.h"
#include "uFormNewLink.h"
#include "uFormSelectCategory.h"
#include "uFormSettings.h"
#include "uHelper.h"
#include "uLinkCategories.h"
#include "uLinkCategoriesTree.h"
#include "uLinks.h"
#include "uMain.h"
#include "uSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Converts to std::string so that every expectation below compares, and prints on failure, plain
// standard strings rather than QString.
std::string S(const QString& s) { return s.toStdString(); }

// One outgoing link as the tests write and read it: the eight stored fields, without the ID the
// store assigns.
struct TStoredLink {
    int category;
    int status;
    int type;
    std::string url, anchor, description, reciprocal, contact;
    // The defaulted comparison checks the fields in order, so a whole stored record can be checked
    // with one EXPECT_EQ.
    bool operator==(const TStoredLink&) const = default;
};

// Googletest finds this overload by argument-dependent lookup and uses it to print a TStoredLink
// when an expectation on it fails.
void PrintTo(const TStoredLink& l, std::ostream* os)
{
    *os << "{" << l.category << ", " << l.status << ", " << l.type << ", \"" << l.url << "\", \"" << l.anchor
        << "\", \"" << l.description << "\", \"" << l.reciprocal << "\", \"" << l.contact << "\"}";
}

class MaintainTest : public testing::Test {
protected:
    // Builds the application objects in order: main first, with profile 7 as the one every helper
    // below uses by default, then the two dialogs constructed with main, then the form. Profile
    // 7's first stored category becomes root; at(0) throws if the profile has no category.
    void SetUp() override
    {
        main = std::make_unique<TMain>();
        // The main object's Timer is stopped so that it does not fire while a test runs.
        main->Timer->stop();
        main->ProfileID = 7;
        // The dialogs are kept as raw pointers and never deleted here; they are constructed with
        // main, which TearDown resets.
        picker = new TformSelectCategory(main.get());
        newLink = new TformNewLink(main.get());
        TLinkCategoryList list;
        LoadLinkCategories(7, list);
        root = list.at(0)->ID;
        form = std::make_unique<TformMaintain>();
    }
    // Tears down in the reverse order of SetUp: the form goes before main.
    void TearDown() override
    {
        form.reset();
        main.reset();
    }

    // Writes a category row straight into the database file, not through the form, and returns its
    // new ID. The form only shows it after its next reload.
    int AddCategory(int parent, const std::string& name, int profile = 7)
    {
        return AddCategoryRow(db.Path(), profile, static_cast<int>(parent), name);
    }

    // Copies the test record into a TLink and inserts it as an outgoing link of the given profile.
    // The store assigns the ID, so tests find it again through StoredLinks.
    static void AddLink(const TStoredLink& l, int profile = 7)
    {
        TLink link;
        link.profile_id = profile;
        link.link_category = l.category;
        link.link_status = l.status;
        link.link_type = l.type;
        link.outgoing_url = l.url;
        link.anchor = l.anchor;
        link.description = l.description;
        link.reciprocal_url = l.reciprocal;
        link.contact_email = l.contact;
        InsertOutgoingLink(link);
    }

    // Reads back every outgoing link of a profile, keyed by ID. The map orders entries by
    // ascending ID, so the first entry is the link with the lowest ID.
    static std::map<int, TStoredLink> StoredLinks(int profile = 7)
    {
        TLinkList links;
        LoadOutgoingLinks(profile, links);
        std::map<int, TStoredLink> byId;
        for (const auto& l : links)
            byId[l->ID] = {l->link_category, l->link_status,    l->link_type,      l->outgoing_url,
                           l->anchor,        l->description,    l->reciprocal_url, l->contact_email};
        return byId;
    }

    // The tree in pre-order, one blank of indent per level.
    std::vector<std::string> TreeLines() const
    {
        std::vector<std::string> lines;
        for (QTreeWidgetItemIterator it(form->tvDir); *it; ++it) {
            // Depth counts the ancestors of the item, so a top-level item gets 0. For example
            // "Directory Structure" gets no blank, a child of it one blank (" Books") and a
            // grandchild two ("  Novels").
            int depth = 0;
            for (auto* up = (*it)->parent(); up; up = up->parent())
                ++depth;
            lines.push_back(std::string(static_cast<size_t>(depth), ' ') + S((*it)->text(0)));
        }
        return lines;
    }

    // Returns the first item in pre-order whose first column matches exactly, or nullptr if none
    // does. With duplicate names, the topmost match wins.
    QTreeWidgetItem* Node(QTreeWidget* tree, const std::string& name) const
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (S((*it)->text(0)) == name)
                return *it;
        return nullptr;
    }

    // Clears the selection first, so passing nullptr leaves nothing selected; the tests use that
    // to reach the form's "nothing selected" branches.
    void Select(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->clearSelection();
        if (item) {
            tree->setCurrentItem(item);
            item->setSelected(true);
        }
    }

    // Finds a list row by the exact text in one column, in the row order currently shown, or
    // returns nullptr. Column 3 is "Outgoing URL" in the header checked below.
    QTreeWidgetItem* Row(int column, const std::string& text) const
    {
        for (int i = 0; i < form->lvLinks->ItemCount(); ++i)
            if (TMyListview::ItemText(form->lvLinks->Item(i), column) == text)
                return form->lvLinks->Item(i);
        return nullptr;
    }

    // Shows the form before switching tabs; switching to a tab makes the form read that tab's data
    // again, as the tree test checks.
    void ShowTab(QWidget* tab)
    {
        form->show();
        form->pageMaintain->setCurrentWidget(tab);
    }

    // Clicks a button that opens a modal dialog and runs `act` inside its loop.
    static void ClickIntoDialog(QPushButton* button, QDialog* dialog, std::function<void()> act)
    {
        // Stays false unless the dialog became visible, so a button that opens no dialog fails the
        // expectation below instead of hanging.
        bool ran = false;
        // The zero-delay timer fires once an event loop runs, which is the modal loop that click()
        // starts. The dialog is the timer's context object, so the call is dropped if the dialog
        // is destroyed first. `act` must close the dialog, or click() never returns.
        QTimer::singleShot(0, dialog, [dialog, act, &ran] {
            if (WaitUntil([dialog] { return dialog->isVisible(); })) {
                ran = true;
                act();
            }
        });
        // Returns only after the dialog's modal loop has ended.
        button->click();
        EXPECT_TRUE(ran);
    }

    // The kinds of the message boxes shown so far, in order, so that a test checks both how many
    // appeared and of which kind.
    std::vector<TDialogRequest::Kind> Kinds() const
    {
        std::vector<TDialogRequest::Kind> kinds;
        for (const auto& r : dialogs.Shown())
            kinds.push_back(r.kind);
        return kinds;
    }

    // Declared first, so the temporary database is constructed before the application objects and
    // destroyed after them.
    TTempDatabase db;
    TTempFolder tmp;
    // Scripted message boxes: tests set the next answer with Answer() and read what was shown with
    // Shown() and Texts().
    TScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    std::unique_ptr<TformMaintain> form;
    TformSelectCategory* picker = nullptr;
    TformNewLink* newLink = nullptr;
    // The ID of profile 7's first category, read in SetUp.
    int root = 0;
};

// ------------------------------------------------------------ the form

TEST(MaintainLinkIndex, FindLinkIndexComparesExactlyAndTakesTheLowest)
{
    // Three links with IDs 4, 9 and 2, at positions 0, 1 and 2. Positions 0 and 2 share anchor and
    // URL, and position 1 differs only in the anchor's case.
    TLinkList links;
    for (auto [id, anchor, url] : {std::tuple{4, "One", "http://a.example.com/"}, std::tuple{9, "one", "http://a.example.com/"},
                                   std::tuple{2, "One", "http://a.example.com/"}}) {
        links.push_back(std::make_unique<TLink>());
        links.back()->ID = id;
        links.back()->anchor = anchor;
        links.back()->outgoing_url = url;
    }
    // Both position 0 and position 2 match, and the lowest position, 0, is returned.
    EXPECT_EQ(FindLinkIndex("One", "http://a.example.com/", &links), 0);
    // The anchor is compared case-sensitively: "one" matches only position 1.
    EXPECT_EQ(FindLinkIndex("one", "http://a.example.com/", &links), 1);
    // The URL is compared case-sensitively as well, so an upper-case host finds nothing.
    EXPECT_EQ(FindLinkIndex("One", "http://A.example.com/", &links), -1);
    EXPECT_EQ(FindLinkIndex("One", "http://a.example.com/", nullptr), -1);
    // Searching by ID returns the position, not the ID: ID 2 sits at position 2, and the absent ID
    // 5 gives -1.
    EXPECT_EQ(FindLinkIndexById(2, &links), 2);
    EXPECT_EQ(FindLinkIndexById(5, &links), -1);
    EXPECT_EQ(FindLinkIndexById(4, nullptr), -1);
}

TEST_F(MaintainTest, HasItsTabsAndComponentsUnderTheirNames)
{
    EXPECT_EQ(S(form->objectName()), "formMaintain");
    EXPECT_EQ(S(form->windowTitle()), "Maintain");
    EXPECT_EQ(formMaintain, form.get());
    struct TTab {
        QWidget* tab;
        const char* name;
        const char* prefix;
        const char* caption;
        const char* title;
        const char* line;
    };
    // The entries are listed in the tab widget's page order; the loop below checks page i against
    // entry i. The title, info line and picture of each tab are found by names built from the
    // prefix, for example "labelImportTitle".
    const TTab tabs[] = {
        {form->tabLinkCategories, "tabLinkCategories", "LinkCategories", "Link Categories", "Link Categories",
         "This tool enables you to totally customize the directory structure of your links pages."},
        {form->tabOutgoingLinks, "tabOutgoingLinks", "OutgoingLinks", "Outgoing Links", "Outgoing Links",
         "Use this tool to manage all of the sites your website is providing a link to."},
        {form->tabImport, "tabImport", "Import", "Import Link Pages", "Import Links",
         "This tool enables you to import any links that are found on a webpage."},
        {form->tabAutoCreate, "tabAutoCreate", "AutoCreate", "Automatic Link Directory Creation",
         "Automatic Link Directory Creation",
         "This tool will generate your link pages based on the links in the Outgoing Links table."},
        {form->tabFTPUpload, "tabFTPUpload", "FTPUpload", "Upload Links To Site", "Upload Links Directory To Your Website",
         "Use this tool to automatically upload link files to your website."},
        {form->tabCheckLinks, "tabCheckLinks", "CheckLinks", "Check Link Partners", "Check Link Partners",
         "Use this tool to check if your link partners still have reciprocal links to your website."},
    };
    ASSERT_EQ(form->pageMaintain->count(), 6);
    EXPECT_EQ(S(form->pageMaintain->objectName()), "pageMaintain");
    for (int i = 0; i < 6; ++i) {
        const TTab& t = tabs[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(form->pageMaintain->widget(i), t.tab);
        EXPECT_EQ(S(t.tab->objectName()), t.name);
        EXPECT_EQ(S(form->pageMaintain->tabText(i)), t.caption);
        auto* title = t.tab->findChild<QLabel*>(QString("label") + t.prefix + "Title");
        auto* line = t.tab->findChild<QLabel*>(QString("label") + t.prefix + "Info");
        auto* picture = t.tab->findChild<QLabel*>(QString("img") + t.prefix);
        ASSERT_TRUE(title && line && picture);
        EXPECT_EQ(S(title->text()), t.title);
        EXPECT_TRUE(title->font().bold());
        EXPECT_EQ(S(line->text()), t.line);
        EXPECT_EQ(picture->size(), QSize(48, 48));
        // A picture drawn at 16 pixels and centred in the label would pass the above.
        const QPixmap pixmap = picture->pixmap();
        // deviceIndependentSize divides the pixel size by the pixmap's device pixel ratio, so a 96
        // by 96 pixmap at ratio 2 also passes. The pixel size is printed on failure.
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(48, 48)) << pixmap.width() << "x" << pixmap.height();
        EXPECT_GT(ContentSpan(pixmap), 16);
        EXPECT_GT(InkShare(pixmap), 0.2);
    }
    EXPECT_EQ(form->pageMaintain->currentWidget(), form->tabLinkCategories);

    // Each button must be findable under its own object name, which findChild returns on the first
    // match, and must show exactly this caption.
    const std::pair<QPushButton*, const char*> buttons[] = {
        {form->btnAdd, "Add"},       {form->btnRemove, "Remove Selected"}, {form->btnNew, "New"},
        {form->btnEdit, "Edit"},     {form->btnOK, "OK"},                  {form->btnCancel, "Cancel"},
        {form->btnSelectCategory, "Click To Select Category"},             {form->btnAutoGenerateDir, "Generate Link Pages"},
    };
    for (const auto& [button, caption] : buttons) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(form->findChild<QPushButton*>(button->objectName()), button);
        EXPECT_EQ(S(button->text()), caption);
    }
    const std::pair<const char*, QWidget*> labels[] = {
        {"Category Name:", form->editName},
        {"Link Status:", form->cbLinkStatus},
        {"Link Type:", form->cbLinkType},
        {"Outgoing URL:", form->editOutgoing},
        {"Link Category:", form->btnSelectCategory},
        {"Anchor Text for Outgoing Link:", form->editAnchor},
        {"Outgoing Link Description:", form->editDescription},
        {"Reciprocal Link Location (if known):", form->editReciprocal},
        {"Contact Email (if known):", form->editContact},
    };
    // Each caption is matched by exact text. If several labels carry it, the last one found is
    // checked, and its buddy must be the named editor.
    for (const auto& [caption, box] : labels) {
        SCOPED_TRACE(caption);
        QLabel* found = nullptr;
        for (QLabel* l : form->findChildren<QLabel*>())
            if (S(l->text()) == caption)
                found = l;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->buddy(), box);
        EXPECT_FALSE(box->objectName().isEmpty());
    }
    for (QWidget* w : std::initializer_list<QWidget*> {form->tvDir, form->panelLinkDetails, form->lvLinks, form->memoDir,
                                                      form->editName, form->cbLinkStatus, form->cbLinkType})
        EXPECT_EQ(form->findChild<QWidget*>(w->objectName()), w);
    EXPECT_EQ(S(form->lvLinks->objectName()), "lvLinks");
    EXPECT_EQ(S(form->panelLinkDetails->objectName()), "panelLinkDetails");

    // The column order matters below: tests read column 0 (Status), 3 (Outgoing URL), 4 (Link
    // Category), 6 (Anchor Text) and 7 (Site Description) by index.
    const std::vector<std::string> columns = {"Status", "Type", "Domain", "Outgoing URL", "Link Category", "PR",
                                              "Anchor Text", "Site Description", "Reciprocal URL", "Contact Email",
                                              "Date Added"};
    ASSERT_EQ(form->lvLinks->columnCount(), static_cast<int>(columns.size()));
    for (int i = 0; i < form->lvLinks->columnCount(); ++i)
        EXPECT_EQ(S(form->lvLinks->headerItem()->text(i)), columns[static_cast<size_t>(i)]);
    // Status and type are read as combo indexes. Index 1 means "Inactive" and "Outbound Only",
    // index 0 the other entry.
    EXPECT_EQ(form->cbLinkStatus->count(), 2);
    EXPECT_EQ(S(form->cbLinkStatus->itemText(1)), "Inactive");
    EXPECT_EQ(S(form->cbLinkType->itemText(1)), "Outbound Only");

    // Browsing: the editors are shut until "Edit".
    EXPECT_FALSE(form->panelLinkDetails->isEnabled());
    EXPECT_FALSE(form->btnOK->isEnabled());
    EXPECT_FALSE(form->btnCancel->isEnabled());
    EXPECT_TRUE(form->btnNew->isEnabled());
    EXPECT_TRUE(form->btnEdit->isEnabled());
    EXPECT_TRUE(form->memoDir->isReadOnly());
}

// ------------------------------------------------------------ categories

TEST_F(MaintainTest, ShowingTheFormShowsTheWholeTreeExpanded)
{
    // The store holds a branch two levels deep under root plus a sibling, so the tree shows a
    // grandchild.
    const int books = AddCategory(root, "Books");
    AddCategory(books, "Novels");
    AddCategory(root, "Music");
    form->show();
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Directory Structure", " Books", "  Novels", " Music"}));
    // Leaves pass trivially; every item with children must have been expanded when shown.
    for (QTreeWidgetItemIterator it(form->tvDir); *it; ++it)
        EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded()) << S((*it)->text(0));

    // Coming back to the tab reads the store again.
    AddCategory(root, "Late");
    form->pageMaintain->setCurrentWidget(form->tabOutgoingLinks);
    form->pageMaintain->setCurrentWidget(form->tabLinkCategories);
    EXPECT_EQ(TreeLines().back(), " Late");
}

// Blank names, including a tab, are rejected even with root selected. The first case has neither a
// name nor a selection yet gets the name message, so the name is checked before the parent.
TEST_F(MaintainTest, AddReportsMissingInputAndChangesNothing)
{
    form->show();
    struct TCase {
        const char* name;
        bool selectRoot;
        const char* message;
    };
    const TCase cases[] = {
        {"   ", false, "Please enter the category name!"},
        {" \t ", true, "Please enter the category name!"},
        {"Books", false, "Please select the parent category!"},
    };
    // Each failing click shows exactly one information box and leaves the tree as only the root.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        form->editName->setText(c.name);
        Select(form->tvDir, c.selectRoot ? form->tvDir->topLevelItem(0) : nullptr);
        form->btnAdd->click();
        EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Information});
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(TreeLines(), std::vector<std::string>{"Directory Structure"});
    }
}

TEST_F(MaintainTest, AddPutsTheTrimmedNameUnderTheSelectedCategoryOnce)
{
    // The first click adds "Books" trimmed under root. The form reloads the tree afterwards, which
    // clears the selection, so the second click asks for a parent.
    form->show();
    Select(form->tvDir, form->tvDir->topLevelItem(0));
    form->editName->setText("  Books ");
    form->btnAdd->click();
    form->btnAdd->click();  // nothing selected after the reload
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please select the parent category!"});
    Select(form->tvDir, form->tvDir->topLevelItem(0));
    // Adding the same name under the same parent again shows no box and adds no second "Books", as
    // the tree and the three stored rows confirm.
    form->btnAdd->click();  // the same name under the same parent
    Select(form->tvDir, Node(form->tvDir, "Books"));
    form->editName->setText("Novels");
    form->btnAdd->click();
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Directory Structure", " Books", "  Novels"}));
    // The name box keeps its text after a successful add.
    EXPECT_EQ(S(form->editName->text()), "Novels");
    EXPECT_TRUE(Node(form->tvDir, "Books")->isExpanded());

    // Rows come back as root, Books and Novels, which is the order the indexes below rely on.
    TLinkCategoryList stored;
    LoadLinkCategories(7, stored);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1]->category_name, "Books");
    EXPECT_EQ(stored[1]->category_parent, root);
    EXPECT_EQ(stored[2]->category_parent, stored[1]->ID);
}

TEST_F(MaintainTest, RemoveAsksFirstAndTakesTheBranchWithItsLinks)
{
    // Links sit in Books, in its child Novels and in Music. A fourth link in profile 8 points at
    // Music's ID and must survive every removal.
    const int books = AddCategory(root, "Books");
    const int novels = AddCategory(books, "Novels");
    const int music = AddCategory(root, "Music");
    AddLink({books, 0, 0, "http://books.example.com/", "B", "", "", ""});
    AddLink({novels, 0, 0, "http://novels.example.com/", "N", "", "", ""});
    AddLink({music, 0, 0, "http://music.example.com/", "M", "", "", ""});
    AddLink({music, 0, 0, "http://elsewhere.example.com/", "E", "", "", ""}, 8);
    form->show();

    // With nothing selected, Remove only shows an information box.
    Select(form->tvDir, nullptr);
    form->btnRemove->click();
    EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Information});
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please select the category!"});

    const std::string question = "The selected category, all the catogories under it and all the links in these "
                                 "categories will be removed. Are you sure you want to continue?";
    dialogs.Clear();
    Select(form->tvDir, Node(form->tvDir, "Books"));
    // The next confirm box is answered No; the tree (root plus three categories) and the three
    // links stay as they were.
    dialogs.Answer(false);
    form->btnRemove->click();
    EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Confirm});
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(TreeLines().size(), 4u);
    EXPECT_EQ(StoredLinks().size(), 3u);

    // Answered Yes, Books goes with Novels and both their links; Music and its link remain.
    dialogs.Answer(true);
    form->btnRemove->click();
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{"Directory Structure", " Music"}));
    ASSERT_EQ(StoredLinks().size(), 1u);
    EXPECT_EQ(StoredLinks().begin()->second.url, "http://music.example.com/");

    // The root goes like any other; a new, empty one takes its place.
    Select(form->tvDir, form->tvDir->topLevelItem(0));
    dialogs.Answer(true);
    form->btnRemove->click();
    EXPECT_EQ(TreeLines(), std::vector<std::string>{"Directory Structure"});
    EXPECT_NE(CategoryOfNode(form->tvDir->topLevelItem(0))->ID, root);
    EXPECT_TRUE(StoredLinks().empty());
    EXPECT_EQ(StoredLinks(8).size(), 1u);
}

// ------------------------------------------------------------ outgoing links

class MaintainLinksTest : public MaintainTest {
protected:
    // Adds two categories and two links, one in each. oneId and twoId are taken from the ascending
    // ID order, so this relies on the first insert getting the lower ID.
    void SetUp() override
    {
        MaintainTest::SetUp();
        books = AddCategory(root, "Books");
        music = AddCategory(root, "Music");
        one.category = books;
        two.category = music;
        AddLink(one);
        AddLink(two);
        const auto stored = StoredLinks();
        oneId = stored.begin()->first;
        twoId = std::next(stored.begin())->first;
    }

    // A snapshot of the nine editors in a fixed order: status index, type index, URL, category
    // button caption, the form's CategoryTag, anchor, description, reciprocal URL and contact.
    std::vector<std::string> Editors() const
    {
        return {std::to_string(form->cbLinkStatus->currentIndex()), std::to_string(form->cbLinkType->currentIndex()),
                S(form->editOutgoing->text()), S(form->btnSelectCategory->text()),
                std::to_string(form->CategoryTag()), S(form->editAnchor->text()), S(form->editDescription->text()),
                S(form->editReciprocal->text()), S(form->editContact->text())};
    }

    // The browsing state: the editors and OK/Cancel are off, while New, Edit and the list are on.
    // Edit turns each of these the other way, as the editing test checks.
    void ExpectBrowsing()
    {
        EXPECT_FALSE(form->Editing());
        EXPECT_FALSE(form->panelLinkDetails->isEnabled());
        EXPECT_FALSE(form->btnOK->isEnabled());
        EXPECT_FALSE(form->btnCancel->isEnabled());
        EXPECT_TRUE(form->btnNew->isEnabled());
        EXPECT_TRUE(form->btnEdit->isEnabled());
        EXPECT_TRUE(form->lvLinks->isEnabled());
    }

    int books = 0, music = 0, oneId = 0, twoId = 0;
    // The two links differ in status and type (0 against 1), so switching rows visibly changes
    // both combos.
    TStoredLink one {0, 0, 0, "http://www.one.example.com/", "One", "The first site", "http://www.one.example.com/links.html",
                     "owner@one.example.com"};
    TStoredLink two {0, 1, 1, "http://www.two.example.com/page.html", "Two", "", "", ""};
};

TEST_F(MaintainLinksTest, SelectingARowFillsTheEditorsButKeepsThemShut)
{
    ShowTab(form->tabOutgoingLinks);
    ASSERT_EQ(form->lvLinks->ItemCount(), 2);
    ASSERT_TRUE(form->LinkList);
    EXPECT_EQ(form->LinkList->size(), 2u);

    Select(form->lvLinks, Row(3, two.url));
    // The category shows on the button as the category name and in CategoryTag as its ID.
    EXPECT_EQ(Editors(), (std::vector<std::string>{"1", "1", two.url, "Music", std::to_string(music), "Two", "", "", ""}));
    Select(form->lvLinks, Row(3, one.url));
    EXPECT_EQ(Editors(), (std::vector<std::string>{"0", "0", one.url, "Books", std::to_string(books), "One",
                                                   "The first site", one.reciprocal, one.contact}));
    ExpectBrowsing();
}

TEST_F(MaintainLinksTest, EditNeedsASelectedRow)
{
    ShowTab(form->tabOutgoingLinks);
    form->lvLinks->clearSelection();
    form->btnEdit->click();
    EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Information});
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please select a link to edit!"});
    ExpectBrowsing();
}

// The edit sequence: Edit locks the list, New and Edit until OK or Cancel.
TEST_F(MaintainLinksTest, CancelBringsTheStoredValuesBackAndOkStoresTrimmedTexts)
{
    ShowTab(form->tabOutgoingLinks);
    Select(form->lvLinks, Row(3, one.url));
    const std::vector<std::string> shown = Editors();
    form->btnEdit->click();
    EXPECT_TRUE(form->Editing());
    EXPECT_TRUE(form->panelLinkDetails->isEnabled());
    EXPECT_TRUE(form->btnOK->isEnabled());
    EXPECT_TRUE(form->btnCancel->isEnabled());
    EXPECT_FALSE(form->btnNew->isEnabled());
    EXPECT_FALSE(form->btnEdit->isEnabled());
    EXPECT_FALSE(form->lvLinks->isEnabled());

    // Types padded text into every editor, including a reciprocal URL of a single blank and a
    // contact with a trailing tab.
    auto type = [this](const char* url, const char* anchor) {
        form->cbLinkStatus->setCurrentIndex(1);
        form->cbLinkType->setCurrentIndex(1);
        form->editOutgoing->setText(url);
        form->editAnchor->setText(anchor);
        form->editDescription->setText("  New words ");
        form->editReciprocal->setText(" ");
        form->editContact->setText(" me@example.com\t");
    };
    type("  http://www.changed.example.com/  ", " Changed ");
    // Cancel puts back the values shown before Edit and writes nothing to the store.
    form->btnCancel->click();
    EXPECT_EQ(Editors(), shown);
    EXPECT_EQ(StoredLinks().at(oneId), one);
    ExpectBrowsing();

    Select(form->lvLinks, Row(3, one.url));
    form->btnEdit->click();
    type("  http://www.changed.example.com/  ", " Changed ");
    form->btnOK->click();
    // OK stores trimmed text: the blank reciprocal URL becomes empty and the tab after the contact
    // is dropped. The category stays Books because the button was not used.
    const TStoredLink changed {books, 1, 1, "http://www.changed.example.com/", "Changed", "New words", "", "me@example.com"};
    EXPECT_EQ(StoredLinks().at(oneId), changed);
    EXPECT_EQ(StoredLinks().at(twoId), two);
    // The first loaded record is link one, and the form's copy is updated along with the store and
    // the row texts.
    EXPECT_EQ(form->LinkList->at(0)->outgoing_url, changed.url);
    ExpectBrowsing();
    ASSERT_NE(Row(3, changed.url), nullptr);
    EXPECT_EQ(TMyListview::ItemText(Row(3, changed.url), 0), "Inactive");
    EXPECT_EQ(TMyListview::ItemText(Row(3, changed.url), 6), "Changed");
    EXPECT_EQ(S(form->editOutgoing->text()), changed.url);

    // Nothing is validated: an empty URL is stored as well.
    Select(form->lvLinks, Row(3, two.url));
    form->btnEdit->click();
    form->editOutgoing->setText("   ");
    form->btnOK->click();
    EXPECT_EQ(StoredLinks().at(twoId).url, "");
}

TEST_F(MaintainLinksTest, ARefusedStoreKeepsTheListAsStoredAndTheEditorsAsTyped)
{
    ShowTab(form->tabOutgoingLinks);
    Select(form->lvLinks, Row(3, one.url));
    form->btnEdit->click();
    form->editOutgoing->setText("http://www.typed.example.com/");
    // Pointing the database at a file that does not exist makes the store fail. The path is
    // restored before the assertions so the second OK can succeed.
    SetDatabaseFileNameOverride(db.Folder() + "/missing.mdb");
    form->btnOK->click();
    SetDatabaseFileNameOverride(db.Path());
    // A failed store shows one error box, keeps the form in editing with the typed text, and
    // leaves the loaded record unchanged.
    EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Error});
    EXPECT_TRUE(form->Editing());
    EXPECT_EQ(S(form->editOutgoing->text()), "http://www.typed.example.com/");
    EXPECT_EQ(form->LinkList->at(0)->outgoing_url, one.url);

    // Still in editing after the failure, a second OK stores the same typed text and updates the
    // record.
    form->btnOK->click();
    EXPECT_EQ(StoredLinks().at(oneId).url, "http://www.typed.example.com/");
    EXPECT_EQ(form->LinkList->at(0)->outgoing_url, "http://www.typed.example.com/");
}

TEST_F(MaintainLinksTest, ASortedListEditsTheRowsOwnLink)
{
    // Two links alike in URL and anchor text: only the ID tells them apart.
    AddLink({0, 0, 0, "http://www.dup.example.com/", "Dup", "first", "", ""});
    AddLink({0, 0, 0, "http://www.dup.example.com/", "Dup", "second", "", ""});
    const auto stored = StoredLinks();
    int secondId = 0;
    for (const auto& [id, link] : stored)
        if (link.description == "second")
            secondId = id;
    ShowTab(form->tabOutgoingLinks);
    // Sorting descending puts the duplicates in rows 1 and 2 with "second" above "first", the
    // reverse of their insert order, so row position no longer matches list position.
    form->lvLinks->ColumnClick(7);  // "Site Description", ascending
    form->lvLinks->ColumnClick(7);  // descending: rows no longer in list order
    ASSERT_EQ(TMyListview::ItemText(form->lvLinks->Item(1), 7), "second");
    ASSERT_EQ(TMyListview::ItemText(form->lvLinks->Item(2), 7), "first");

    Select(form->lvLinks, form->lvLinks->Item(1));
    EXPECT_EQ(S(form->editDescription->text()), "second");
    form->btnEdit->click();
    form->editDescription->setText("edited");
    form->btnOK->click();

    // Only the "second" link changes. A lookup by anchor and URL returns the lowest position, as
    // tested above, and so would hit "first".
    auto after = StoredLinks();
    EXPECT_EQ(after.at(secondId).description, "edited");
    for (const auto& [id, link] : after) {
        if (id != secondId) {
            EXPECT_EQ(link, stored.at(id));
        }
    }
}

TEST_F(MaintainLinksTest, TheCategoryButtonTakesThePickersChoice)
{
    ShowTab(form->tabOutgoingLinks);
    Select(form->lvLinks, Row(3, one.url));
    form->btnEdit->click();
    EXPECT_EQ(S(form->btnSelectCategory->text()), "Books");

    // Choosing Music in the picker and pressing OK updates both the caption and the category ID
    // that OK will store.
    ClickIntoDialog(form->btnSelectCategory, picker, [&] {
        Select(picker->tvDir, Node(picker->tvDir, "Music"));
        picker->btnOK->click();
    });
    EXPECT_EQ(S(form->btnSelectCategory->text()), "Music");
    EXPECT_EQ(form->CategoryTag(), music);

    // Closing the picker otherwise keeps the choice.
    ClickIntoDialog(form->btnSelectCategory, picker, [&] { picker->reject(); });
    EXPECT_EQ(S(form->btnSelectCategory->text()), "Music");
    EXPECT_EQ(form->CategoryTag(), music);

    // The picked category is stored and shown in the row's "Link Category" column.
    form->btnOK->click();
    EXPECT_EQ(StoredLinks().at(oneId).category, music);
    EXPECT_EQ(TMyListview::ItemText(Row(3, one.url), 4), "Music");
}

// A category's name is the user's own text: on the button it shows as typed,
// its "&" marking no shortcut and its "<...>" no tag.
TEST_F(MaintainLinksTest, TheCategoryButtonShowsTheNameAsTyped)
{
    // A third link in a category whose name holds an ampersand and angle brackets.
    const std::string name = "Tools & <Stuff>";
    TStoredLink three = two;
    three.url = "http://www.three.example.com/";
    three.category = AddCategory(root, name);
    AddLink(three);
    ShowTab(form->tabOutgoingLinks);
    Select(form->lvLinks, Row(3, three.url));
    form->btnEdit->click();
    EXPECT_EQ(ShownCaption(form->btnSelectCategory), name) << "filled from the stored link";

    ClickIntoDialog(form->btnSelectCategory, picker, [&] {
        Select(picker->tvDir, Node(picker->tvDir, "Books"));
        picker->btnOK->click();
    });
    EXPECT_EQ(ShownCaption(form->btnSelectCategory), "Books");
    ClickIntoDialog(form->btnSelectCategory, picker, [&] {
        Select(picker->tvDir, Node(picker->tvDir, name));
        picker->btnOK->click();
    });
    EXPECT_EQ(ShownCaption(form->btnSelectCategory), name) << "taken from the picker";
}

TEST_F(MaintainLinksTest, NewOpensTheClearedDialogAndTheStoredLinkJoinsTheList)
{
    ShowTab(form->tabOutgoingLinks);
    const TLink* first = form->LinkList->at(0).get();
    // Text left in the dialog from before must be gone when New opens it.
    newLink->editOutgoing->setText("left from before");
    ClickIntoDialog(form->btnNew, newLink, [&] {
        EXPECT_EQ(S(newLink->editOutgoing->text()), "");
        // The link is written to the store while the dialog is open, so it is there when the
        // dialog returns after OK.
        AddLink({books, 0, 0, "http://www.three.example.com/", "Three", "", "", ""});
        newLink->btnOK->click();
    });
    ASSERT_EQ(form->LinkList->size(), 3u);
    // The list grows to three entries, and the record already at position 0 keeps its address.
    EXPECT_EQ(form->LinkList->at(0).get(), first);  // records stay where they were
    EXPECT_EQ(form->lvLinks->ItemCount(), 3);
    EXPECT_NE(Row(3, "http://www.three.example.com/"), nullptr);
}

// ------------------------------------------------------------ page generation

class MaintainGenerateTest : public MaintainTest {
protected:
    // Gives profile 7 a local links folder inside the temporary folder, an extension of ".htm",
    // and one category holding one link to generate.
    void SetUp() override
    {
        MaintainTest::SetUp();
        links = tmp.Path() + "/links";
        SetSetting(7, "locallinksdir", links);
        SetSetting(7, "linkpagesextension", ".htm");
        books = AddCategory(root, "Books");
        AddLink({books, 0, 0, "http://b.example.com/", "B", "", "", ""});
    }
    std::string links;
    int books = 0;
};

TEST_F(MaintainGenerateTest, WithoutFolderOrExtensionItAsksForTheSettings)
{
    ShowTab(form->tabAutoCreate);
    // A folder or extension that is empty or blank, each paired with a valid other value.
    const std::pair<const char*, const char*> cases[] = {{"", ".htm"}, {"  ", ".htm"}, {"/x", ""}, {"/x", " \t"}};
    for (const auto& [folder, extension] : cases) {
        SCOPED_TRACE(std::string(folder) + "|" + extension);
        dialogs.Clear();
        SetSetting(7, "locallinksdir", folder);
        SetSetting(7, "linkpagesextension", extension);
        form->memoDir->setPlainText("old log");
        // Each case adds a distinct category, for example "Added .htm" or "Added /x", so that
        // finding it shows the tree was reloaded in that round.
        const std::string name = std::string("Added ") + extension + folder;
        AddCategory(root, name);
        form->btnAutoGenerateDir->click();
        EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Message});
        EXPECT_EQ(dialogs.Texts(),
                  std::vector<std::string>{"Please configure the page generation options on the Settings page!"});
        // The old log is cleared even though nothing is generated.
        EXPECT_EQ(S(form->memoDir->toPlainText()), "");
        EXPECT_NE(Node(form->tvDir, name), nullptr);  // the tree is reloaded all the same
    }
    // No case creates the links folder.
    EXPECT_FALSE(fs::exists(links));
}

TEST_F(MaintainGenerateTest, ReadsTheSettingsSectionEvenBeforeItWasShown)
{
    const std::string templateFile = tmp.Path() + "/template.html";
    // The template is written in binary mode, so its "\r\n" line ends reach the output unchanged.
    std::ofstream(templateFile, std::ios::binary) << "<h1 class=t><%PAGE_TITLE%></h1>\r\n<%Links%>\r\n";
    SetSetting(7, "linkspageurl", "http://www.mysite.example.com/links/");
    SetSetting(7, "templatefile", templateFile);
    // A settings form that has not loaded its values; generating must load them.
    auto settings = std::make_unique<TformSettings>();
    ASSERT_FALSE(settings->SettingsLoaded());

    ShowTab(form->tabAutoCreate);
    form->btnAutoGenerateDir->click();
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(settings->SettingsLoaded());
    // The title placeholder becomes "Links" and the links placeholder becomes the sub-directory
    // block. Each sub-directory link is the pages URL plus the lower-case category name plus
    // "/index.htm", for example ".../links/books/index.htm".
    EXPECT_EQ(ReadFile(links + "/index.htm"),
              "<h1 class=t>Links</h1>\r\n<h2>Sub Directories</h2>\r\n"
              "<a href=\"http://www.mysite.example.com/links/books/index.htm\">Books</a><br />\r\n<hr />\r\n\r\n");
    EXPECT_EQ(S(form->memoDir->toPlainText()), "Books\n--> link added: http://b.example.com/");

    // Unsaved edits in the boxes count as they stand.
    settings->editLinksURL->setText("http://live.example.com/ ");
    settings->memoTemplateSettings->setPlainText("<%links%>");
    form->btnAutoGenerateDir->click();
    EXPECT_EQ(ReadFile(links + "/index.htm"), "<h2>Sub Directories</h2>\r\n"
                                              "<a href=\"http://live.example.com/ books/index.htm\">Books</a><br />\r\n"
                                              "<hr />\r\n\r\n");
    EXPECT_EQ(S(form->memoDir->toPlainText()), "Books\n--> link added: http://b.example.com/");
}

TEST_F(MaintainGenerateTest, AFailureShowsTheErrorAndTheLogSoFarWithoutReloadingTheTree)
{
    // Showing the categories tab loads the tree before "Late" is added to the store, so the tree
    // on screen lacks it.
    ShowTab(form->tabLinkCategories);
    AddCategory(root, "Late");  // not in the tree on screen
    fs::create_directories(links);
    // A plain file named "late" sits where the folder for the "Late" category must be created, so
    // generation fails on that category.
    std::ofstream(links + "/late") << "in the way";
    form->pageMaintain->setCurrentWidget(form->tabAutoCreate);
    form->btnAutoGenerateDir->click();
    EXPECT_EQ(Kinds(), std::vector<TDialogRequest::Kind>{TDialogRequest::Error});
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Cannot create folder \"" + links +
                                                        "/late\". A file of that name is in the way."});
    // The log holds everything up to the failing category, and the Books page already written
    // stays on disk.
    EXPECT_EQ(S(form->memoDir->toPlainText()), "Books\n--> link added: http://b.example.com/\nLate");
    EXPECT_TRUE(fs::exists(links + "/books/index.htm"));
    // Unlike the missing-settings case, a failure during generation leaves the tree as it was,
    // still without "Late".
    EXPECT_EQ(Node(form->tvDir, "Late"), nullptr);
}

}  // namespace
