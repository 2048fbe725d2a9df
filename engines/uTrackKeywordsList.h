#pragma once
// The list view of tracked keywords. Each row carries its keyword's ID as
// item data (TMyListview::ItemData), so it still names its keyword after the
// rows are sorted.
#include "uTrackKeywords.h"

class QTreeWidgetItem;
class TMyListview;

// Replaces the rows with one per record, in list order: Keyword, URL. An
// empty list leaves the rows alone. 0.
int FillKeywordListView(const TKeyList& list, TMyListview* view);
// The record a row stands for; nullptr when the list holds none with its ID.
TKey* KeyOfItem(const TKeyList& list, const QTreeWidgetItem* item);
