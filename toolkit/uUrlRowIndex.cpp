/*
 * Keeps a map from URL match key to a list's top-level rows, and the reverse map from row to the
 * key it was filed under, updated from the list model's signals. The index is a named child of its
 * list, which Of finds and RowsOfUrl uses; lists without one are walked instead. Entries are keyed
 * by item pointer rather than row number, so rows that only move (as in sorting) need no update.
 */
#include "uUrlRowIndex.h"

#include "myListView.h"
#include "uStrings.h"

#include <algorithm>

namespace {
// The same name is set on the index and searched for by Of.
const char* const UrlRowIndexName = "urlRowIndex";
}  // namespace

// The list is the QObject parent, so the index is freed with the list and found by Of as a direct
// child.
TUrlRowIndex::TUrlRowIndex(TMyListview* list, int urlColumn) : QObject(list), list_(list), urlColumn_(urlColumn)
{
    setObjectName(UrlRowIndexName);
    QAbstractItemModel* model = list->model();
    // Only top-level rows are indexed; inserts under a child parent are ignored.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid())
            Add(first, last);
    });
    // About-to-be-removed is used because the rows still hold the departing items then; afterwards
    // those row numbers name other items.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    Remove(first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Only a change range covering the URL column rekeys: columns 0..3 with urlColumn
                // 2 do, columns 3..5 do not.
                if (!topLeft.parent().isValid() && topLeft.column() <= urlColumn_ && urlColumn_ <= bottomRight.column())
                    Rekey(topLeft.row(), bottomRight.row());
            });
    // Cleared before the reset, so no pointer to a freed item is kept; modelReset then rebuilds
    // from the new rows.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        rows_.clear();
        keyOf_.clear();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Rebuild(); });
    // The list's model is freed after the list itself and clears its rows on
    // the way: nothing may reach the half-destroyed list then.
    connect(list, &QObject::destroyed, this, [this, model] { QObject::disconnect(model, nullptr, this, nullptr); });
    Rebuild();
}

TUrlRowIndex* TUrlRowIndex::Of(const TMyListview* list)
{
    return list ? list->findChild<TUrlRowIndex*>(UrlRowIndexName, Qt::FindDirectChildrenOnly) : nullptr;
}

const std::vector<QTreeWidgetItem*>& TUrlRowIndex::Rows(const std::string& key) const
{
    // A static empty vector gives callers a reference for unknown keys too; any reference is good
    // only until the index next changes.
    static const std::vector<QTreeWidgetItem*> none;
    auto it = rows_.find(key);
    return it == rows_.end() ? none : it->second;
}

void TUrlRowIndex::Add(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (!item)
            continue;
        std::string key = UrlMatchKey(TMyListview::ItemText(item, urlColumn_));
        // Several rows may share a key, so each key holds a vector.
        rows_[key].push_back(item);
        keyOf_[item] = std::move(key);
    }
}

void TUrlRowIndex::Forget(QTreeWidgetItem* item)
{
    auto at = keyOf_.find(item);
    if (at == keyOf_.end())
        return;
    // The key comes from keyOf_, not the row's text, because after a text change the text no
    // longer gives the key it was filed under.
    auto rows = rows_.find(at->second);
    if (rows != rows_.end()) {
        auto& items = rows->second;
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        // A key with no rows left is removed, so emptied keys do not pile up.
        if (items.empty())
            rows_.erase(rows);
    }
    keyOf_.erase(at);
}

void TUrlRowIndex::Remove(int first, int last)
{
    for (int row = first; row <= last; ++row)
        if (QTreeWidgetItem* item = list_->topLevelItem(row))
            Forget(item);
}

void TUrlRowIndex::Rekey(int first, int last)
{
    for (int row = first; row <= last; ++row)
        if (QTreeWidgetItem* item = list_->topLevelItem(row))
            Forget(item);
    // Rekey forgets each row's old key first so no row is filed under two keys.
    Add(first, last);
}

void TUrlRowIndex::Rebuild()
{
    rows_.clear();
    keyOf_.clear();
    // On an empty list this is Add(0, -1), which adds nothing.
    Add(0, list_->topLevelItemCount() - 1);
}

std::vector<QTreeWidgetItem*> RowsOfUrl(TMyListview* list, int urlColumn, const std::string& url)
{
    const std::string key = UrlMatchKey(url);
    std::vector<QTreeWidgetItem*> rows;
    if (TUrlRowIndex* index = TUrlRowIndex::Of(list)) {
        // The index's vector is copied and then sorted by each item's position in the list, giving
        // list order.
        rows = index->Rows(key);
        if (rows.size() > 1)
            std::sort(rows.begin(), rows.end(), [list](QTreeWidgetItem* a, QTreeWidgetItem* b) {
                return list->indexOfTopLevelItem(a) < list->indexOfTopLevelItem(b);
            });
        return rows;
    }
    // The walk compares keys in list order, so its result needs no sorting.
    for (int i = 0; i < list->ItemCount(); ++i)
        if (UrlMatchKey(TMyListview::ItemText(list->Item(i), urlColumn)) == key)
            rows.push_back(list->Item(i));
    return rows;
}
