// Maintain section, tab "Link Categories": the editor of the project's
// category tree.
#include "uFormMaintain.h"

#include "uDialogs.h"
#include "uLinkCategories.h"
#include "uLinkCategoriesTree.h"
#include "uMaintainUi.h"

#include <QHBoxLayout>
#include <QTreeWidget>

using namespace maintain_ui;

namespace {
// The first selected item, or null; with single selection there is at most one.
QTreeWidgetItem* SelectedNode(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> items = tree->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}
}  // namespace

void TformMaintain::BuildCategoriesTab()
{
    QWidget* tab = tabLinkCategories;
    auto* layout = AddHeader(tab, "LinkCategories", "Link Categories",
                             "This tool enables you to totally customize the directory structure of your links pages.");
    editName = Named(new QLineEdit(tab), "editName");
    btnAdd = Button(tab, "btnAdd", "Add");
    btnRemove = Button(tab, "btnRemove", "Remove Selected");
    auto* row = new QHBoxLayout;
    row->addWidget(BuddyLabel(tab, "labelName", "Category Name:", editName));
    row->addWidget(editName, 1);
    row->addWidget(btnAdd);
    row->addWidget(btnRemove);
    layout->addLayout(row);
    tvDir = Named(new QTreeWidget(tab), "tvDir");
    tvDir->setHeaderHidden(true);
    tvDir->setColumnCount(1);
    tvDir->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(tvDir, 1);

    connect(btnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddClick(); }); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { Guarded([this] { btnRemoveClick(); }); });
}

// Reloads the tree every time the tab is shown, so edits made elsewhere appear.
void TformMaintain::tabLinkCategoriesShow()
{
    RefreshCategoryTree();
}

void TformMaintain::RefreshCategoryTree()
{
    LoadCategoryTree(ProfileId(), tvDir);
}

void TformMaintain::btnAddClick()
{
    const std::string name = Trimmed(editName);
    if (name.empty()) {
        ShowInformation(this, "Please enter the category name!");
        return;
    }
    // The new category goes under the selected node; a selection without a category, or no
    // selection at all, is refused.
    const TLinkCategory* parent = CategoryOfNode(SelectedNode(tvDir));
    if (!parent) {
        ShowInformation(this, "Please select the parent category!");
        return;
    }
    TLinkCategory category;
    // The new record takes the parent's profile and ID as its parent; after saving, the tree is
    // reloaded to show it.
    category.ID = 0;
    category.profile_id = parent->profile_id;
    category.category_parent = parent->ID;
    category.category_name = name;
    SaveLinkCategory(category);
    RefreshCategoryTree();
}

void TformMaintain::btnRemoveClick()
{
    QTreeWidgetItem* node = SelectedNode(tvDir);
    // Only a node that carries a category can be removed.
    if (!CategoryOfNode(node)) {
        ShowInformation(this, "Please select the category!");
        return;
    }
    if (!ConfirmYesNo("The selected category, all the catogories under it and all the links in these categories will "
                      "be removed. Are you sure you want to continue?"))
        return;
    // Runs only after the user confirms; the tree is reloaded afterwards so it shows the change.
    DeleteLinkCategory(node);
    RefreshCategoryTree();
}
