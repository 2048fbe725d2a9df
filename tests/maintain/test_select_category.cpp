/*
 * Drives the category picker against a temporary database. SetUp makes a main form for profile 7
 * and gives that profile's root category the children Books and Music, with Novels under Books.
 * Each test calls Run, which posts a callback that acts once the picker's modal loop is showing
 * it. The callback inspects the tree and closes the dialog with OK, close or reject, and Run
 * passes on the value that exec returns. Node and IdOf find tree items and stored IDs by name.
 */
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uFormSelectCategory.h"
#include "uLinkCategoriesTree.h"
#include "uMain.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class SelectCategoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TMain>();
        // A stopped timer cannot fire while the picker's modal loop processes events.
        main->Timer->stop();
        main->ProfileID = 7;
        picker = new TformSelectCategory(main.get());

        TLinkCategoryList list;
        LoadLinkCategories(7, list);
        // Takes the first category loaded for profile 7 as the root; the new categories below hang
        // from its ID.
        root = list[0]->ID;
        // The third value is the parent: Books and Music go under the root, and Novels goes under
        // Books once its ID is known.
        SaveLinkCategory({0, 7, root, "Books"});
        SaveLinkCategory({0, 7, root, "Music"});
        books = IdOf("Books");
        SaveLinkCategory({0, 7, books, "Novels"});
        novels = IdOf("Novels");
    }
    void TearDown() override { main.reset(); }

    // Returns the ID of the first stored category of profile 7 with this exact name, or 0 when
    // none matches.
    static int IdOf(const std::string& name)
    {
        TLinkCategoryList list;
        LoadLinkCategories(7, list);
        for (const auto& c : list)
            if (c->category_name == name)
                return c->ID;
        return 0;
    }

    // Walks the picker's tree in iteration order and returns the first item whose column-0 text
    // equals the name, or nullptr when none does.
    QTreeWidgetItem* Node(const std::string& name)
    {
        for (QTreeWidgetItemIterator it(picker->tvDir); *it; ++it)
            if ((*it)->text(0).toStdString() == name)
                return *it;
        return nullptr;
    }

    // Shows the picker modally and runs `act` inside its loop once it is up.
    int Run(std::function<void()> act)
    {
        // Posted before exec starts, so the callback runs inside the modal loop; using picker as
        // the context object drops it if the picker is gone.
        QTimer::singleShot(0, picker, [this, act] {
            if (WaitUntil([this] { return picker->isVisible(); }))
                act();
        });
        return picker->exec();
    }

    TTempDatabase db;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    TformSelectCategory* picker = nullptr;
    int root = 0, books = 0, novels = 0;
};

}  // namespace

TEST_F(SelectCategoryTest, ShowsTheProjectsTreeFullyExpanded)
{
    EXPECT_EQ(picker->objectName().toStdString(), "formSelectCategory");
    EXPECT_EQ(picker->windowTitle().toStdString(), "Select Category");
    EXPECT_EQ(picker->tvDir->objectName().toStdString(), "tvDir");
    EXPECT_EQ(picker->panelBottom->objectName().toStdString(), "panelBottom");
    EXPECT_EQ(picker->btnOK->text().toStdString(), "OK");

    bool expanded = false;
    int nodes = 0;
    // Four nodes are expected: the root, Books, Music and Novels, every parent among them
    // expanded.
    const int result = Run([&] {
        expanded = true;
        for (QTreeWidgetItemIterator it(picker->tvDir); *it; ++it, ++nodes)
            if ((*it)->childCount() > 0 && !(*it)->isExpanded())
                expanded = false;
        picker->btnOK->click();
    });
    // OK with nothing selected gives NoCategory; the next test expects -1 for the same case.
    EXPECT_EQ(result, TformSelectCategory::NoCategory);
    EXPECT_TRUE(expanded);
    EXPECT_EQ(nodes, 4);
    // "OK" frees the tree; a second showing builds it again, once.
    EXPECT_EQ(picker->tvDir->topLevelItemCount(), 0);
    // The same picker is shown again to check that the tree is rebuilt without duplicate nodes.
    Run([&] {
        nodes = 0;
        for (QTreeWidgetItemIterator it(picker->tvDir); *it; ++it)
            ++nodes;
        picker->reject();
    });
    EXPECT_EQ(nodes, 4);
}

TEST_F(SelectCategoryTest, AnswersTheChosenCategoryOrMinusOne)
{
    struct TCase {
        const char* what;
        const char* select;  // nullptr: nothing selected
        bool ok;             // false: closed another way
        int expected;
    };
    // Only OK with a non-root category answers its ID; the root, an empty selection and a close
    // without OK all give -1.
    const TCase cases[] = {
        {"a category below the root", "Novels", true, novels},
        {"a category under the root", "Music", true, IdOf("Music")},
        {"the root takes no links", "Directory Structure", true, -1},
        {"nothing selected", nullptr, true, -1},
        {"closed without OK", "Books", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = Run([&] {
            // The picker is reused across cases, so the previous case's selection is cleared
            // first.
            picker->tvDir->clearSelection();
            picker->tvDir->setCurrentItem(nullptr);
            if (c.select) {
                QTreeWidgetItem* node = Node(c.select);
                if (!node) {
                    ADD_FAILURE() << "no node " << c.select;
                    picker->reject();
                    return;
                }
                picker->tvDir->setCurrentItem(node);
            }
            if (c.ok)
                picker->btnOK->click();
            else
                picker->close();
        });
        EXPECT_EQ(result, c.expected);
    }
    // None of the cases, not even picking the root, may raise a dialog.
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(SelectCategoryTest, AProjectWithoutCategoriesGetsItsRoot)
{
    // Profile 8 gets no categories, so its tree holds only the root, and choosing it still answers
    // -1.
    main->ProfileID = 8;
    std::string shape;
    const int result = Run([&] {
        for (QTreeWidgetItemIterator it(picker->tvDir); *it; ++it)
            shape += (*it)->text(0).toStdString() + ";";
        picker->tvDir->setCurrentItem(picker->tvDir->topLevelItem(0));
        picker->btnOK->click();
    });
    EXPECT_EQ(shape, "Directory Structure;");
    EXPECT_EQ(result, -1);
}
