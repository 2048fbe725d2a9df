/*
 * Moves category records from a TLinkCategoryList into TCategoryNode items of a QTreeWidget, where
 * each node owns its record. It then finds, counts, clears or deletes those nodes.
 * LoadCategoryTree is the usual entry: it loads rows, clears the old nodes, fills the tree and
 * expands the first top-level branch. Category nodes are told apart from other items by their item
 * type, which CategoryOfNode checks before casting.
 */
#include "uLinkCategoriesTree.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <unordered_map>
#include <vector>

TCategoryNode::TCategoryNode(std::unique_ptr<TLinkCategory> category)
    : QTreeWidgetItem(NodeType), category_(std::move(category))
{
    // The record is moved in first, so the text and ID role are set from the node's own copy.
    setText(0, QString::fromStdString(category_->category_name));
    setData(0, IdRole, category_->ID);
}

TLinkCategory* CategoryOfNode(const QTreeWidgetItem* node)
{
    // Checking the item type before the static_cast keeps other items in the same tree from being
    // read as categories.
    if (!node || node->type() != TCategoryNode::NodeType)
        return nullptr;
    return static_cast<const TCategoryNode*>(node)->Category();
}

int FillCategoryTree(TLinkCategoryList& list, QTreeWidget* tree)
{
    if (list.empty())
        return 0;
    tree->clear();
    // First node of each ID, as a walk in tree order would find it.
    std::unordered_map<int, QTreeWidgetItem*> nodes;
    // A parent must come before its children in the list. With rows 1 (parent 0) then 2 (parent
    // 1), 1 goes to the top level and 2 under it. If 2 came first, it would land at the top level
    // too.
    for (auto& record : list) {
        const int parentId = record->category_parent;
        const int id = record->ID;
        // The parent and ID are read first because the record pointer is empty after the move.
        auto* node = new TCategoryNode(std::move(record));
        auto parent = nodes.find(parentId);
        if (parent != nodes.end())
            parent->second->addChild(node);
        else
            tree->addTopLevelItem(node);
        // emplace keeps the first node for a repeated ID, so a later duplicate never becomes a
        // parent.
        nodes.emplace(id, node);
    }
    list.clear();
    return 0;
}

QTreeWidgetItem* FindCategoryNode(QTreeWidget* tree, int categoryId, bool makeVisible)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TLinkCategory* category = CategoryOfNode(*it);
        if (!category || category->ID != categoryId)
            continue;
        if (makeVisible) {
            for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                up->setExpanded(true);
            tree->scrollToItem(*it);
        }
        return *it;
    }
    return nullptr;
}

int ClearCategoryTree(QTreeWidget* tree)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (CategoryOfNode(*it))
            ++count;
    tree->clear();
    return count;
}

void LoadCategoryTree(int profileId, QTreeWidget* tree)
{
    TLinkCategoryList list;
    LoadLinkCategories(profileId, list);
    ClearCategoryTree(tree);
    FillCategoryTree(list, tree);
    QTreeWidgetItem* first = tree->topLevelItem(0);
    if (!first)
        return;
    // An explicit stack expands every node below the first top-level node, however deep; other
    // top-level nodes stay collapsed.
    std::vector<QTreeWidgetItem*> pending{first};
    while (!pending.empty()) {
        QTreeWidgetItem* node = pending.back();
        pending.pop_back();
        node->setExpanded(true);
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
}

void DeleteLinkCategory(QTreeWidgetItem* node)
{
    const TLinkCategory* category = CategoryOfNode(node);
    if (!category)
        return;
    DeleteCategoryBranch(*category);
    // The database rows go first. Deleting the item then frees its sub-nodes and their records, so
    // category must not be used afterwards.
    delete node;
}
