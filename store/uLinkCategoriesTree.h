#pragma once
// The category tree on screen: one node per TLinkCategory, owned by its node
// and freed with it. Each node also carries its category's ID in column 0
// under Qt::UserRole.
#include "uLinkCategories.h"

#include <QTreeWidgetItem>

class QTreeWidget;

class TCategoryNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 103;
    static constexpr int IdRole = Qt::UserRole;

    explicit TCategoryNode(std::unique_ptr<TLinkCategory> category);
    TLinkCategory* Category() const { return category_.get(); }

private:
    std::unique_ptr<TLinkCategory> category_;
};

// The record of a category node; nullptr for none or any other item.
TLinkCategory* CategoryOfNode(const QTreeWidgetItem* node);

// Rebuilds the tree from the list, which hands its records to the nodes and
// is left empty. A node goes under the first node of its parent's ID, or to
// the top level when there is none yet. An empty list leaves the tree alone. 0.
int FillCategoryTree(TLinkCategoryList& list, QTreeWidget* tree);

// First node in tree order whose category has that ID; nullptr when none.
// makeVisible expands its ancestors and scrolls to it; the selection stays.
QTreeWidgetItem* FindCategoryNode(QTreeWidget* tree, int categoryId, bool makeVisible);

// Deletes every node with its record; the number of records freed.
int ClearCategoryTree(QTreeWidget* tree);

// Rebuilds the tree from the project's categories and expands the whole
// branch of the first top-level node.
void LoadCategoryTree(int profileId, QTreeWidget* tree);

// Deletes the node's category branch with its links from the database
// (DeleteCategoryBranch), then the node with its sub-nodes.
void DeleteLinkCategory(QTreeWidgetItem* node);
