/*
 * Puts key records into the list view and maps a row back to its record by the ID each row carries
 * as item data.
 */
#include "uTrackKeywordsList.h"

#include "myListView.h"

int FillKeywordListView(const TKeyList& list, TMyListview* view)
{
    if (list.empty())
        return 0;
    view->clear();
    for (const auto& key : list)
        view->AddItem(key->keyword, {key->url}, key->ID);
    return 0;
}

TKey* KeyOfItem(const TKeyList& list, const QTreeWidgetItem* item)
{
    // A null row gives nullptr without a lookup.
    return item ? FindKeyById(list, TMyListview::ItemData(item)) : nullptr;
}
