#pragma once
// The two list views of outgoing links. Each row carries its link's ID as
// item data (TMyListview::ItemData), so it still names its link after the
// rows are sorted.
#include "myListView.h"
#include "uLinks.h"

#include <string>
#include <vector>

// Replaces the rows with one per link, in list order: Status, Type, Domain,
// Outgoing URL, Link Category, PR, Anchor Text, Site Description, Reciprocal
// URL, Contact Email, Date Added. An empty list leaves the rows alone. 0.
int FillLinksListView(const TLinkList& links, TMyListview* view);
// The same rows behind a first column with the check result ("Valid"). 0.
int FillPartnerCheckListView(const TLinkList& links, TMyListview* view);
// The columns of FillLinksListView's rows; the page-rank column's caption and
// width differ between the two views.
std::vector<TListColumn> LinkListColumns(const std::string& rankCaption, int rankWidth);

