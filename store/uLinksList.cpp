/*
 * Turns TLink records into rows of a TMyListview. LinkTexts builds the eleven column texts.
 * FillView puts the first text in as the caption and the rest as sub-texts, with the link ID as
 * item data. LinkListColumns describes the matching columns with their sample texts.
 */
#include "uLinksList.h"

#include "myListView.h"
#include "uHelperText.h"
#include "uLinkCategories.h"

#include <map>
#include <vector>

namespace {
std::vector<std::string> LinkTexts(const TLink& link, std::map<int, std::string>& categoryNames)
{
    // categoryNames caches GetCategoryName per category ID across all rows. An unknown ID caches
    // an empty name, so it too is looked up only once.
    auto name = categoryNames.find(link.link_category);
    if (name == categoryNames.end())
        name = categoryNames.emplace(link.link_category, GetCategoryName(link.link_category)).first;
    return {
        LinkStatusText(link.link_status),
        LinkTypeText(link.link_type),
        GetSiteRoot(link.outgoing_url),
        link.outgoing_url,
        name->second,
        std::to_string(link.page_rank),
        link.anchor,
        link.description,
        link.reciprocal_url,
        link.contact_email,
        ShortDateText(link.date_added),
    };
}

int FillView(const TLinkList& links, TMyListview* view, bool withCheckState)
{
    // Returning before clear() leaves the old rows in place when there is nothing to show.
    if (links.empty())
        return 0;
    view->clear();
    std::map<int, std::string> categoryNames;  // one lookup per category, not per row
    for (const auto& link : links) {
        std::vector<std::string> texts = LinkTexts(*link, categoryNames);
        // The check text goes in front, so in the partner-check view it becomes the caption and
        // Status moves to the first sub-text.
        if (withCheckState)
            texts.insert(texts.begin(), CheckStateText(link->check_state));
        std::string caption = std::move(texts.front());
        texts.erase(texts.begin());
        // The link ID rides along as item data so that a row still names its link after sorting.
        view->AddItem(caption, texts, link->ID);
    }
    return 0;
}
}

int FillLinksListView(const TLinkList& links, TMyListview* view)
{
    return FillView(links, view, false);
}

int FillPartnerCheckListView(const TLinkList& links, TMyListview* view)
{
    return FillView(links, view, true);
}

std::vector<TListColumn> LinkListColumns(const std::string& rankCaption, int rankWidth)
{
    return {
        {"Status", 60, {LinkStatusText(0), LinkStatusText(1)}},
        {"Type", 90, {LinkTypeText(0), LinkTypeText(1)}},
        {"Domain", 150},
        {"Outgoing URL", 200},
        {"Link Category", 120},
        {rankCaption, rankWidth, {"10"}},
        {"Anchor Text", 150},
        {"Site Description", 200},
        {"Reciprocal URL", 200},
        {"Contact Email", 150},
        {"Date Added", 90, DateSamples(ShortDateText)},
    };
}
