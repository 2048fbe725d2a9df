/*
 * Builds backlink search URLs from each engine's settings and turns fetched result pages into
 * result lines. One parser takes each block between "<h3><a href=\"" and "</h3>" and keeps the
 * href up to its onmousedown attribute. The other walks the info cells of a table and makes a line
 * from each cell's link URL and its text with tags stripped. Both append to the caller's list and
 * return how many lines they added.
 */
#include "uFindBacklinks.h"

#include "FastStringFuncs.h"
#include "uHelperText.h"
#include "uHttp.h"
#include "uResultParsers.h"
#include "uSearchResults.h"
#include "uStrings.h"

std::string GetBacklinksSearchUrl(const std::string& engine)
{
    return GetEngineSetting(engine, "backlinks_url");
}

int ParseResultsH3Anchor10(const std::string& url, std::vector<std::string>& list)
{
    // The fetch gives up after 10000 ms.
    return ParseResultBlocks(HttpGetTimeout(url, 10000), "<h3><a href=\"", "</h3>",
                             [](const std::string& block) { return TextBetween(block, "href=\"", "\" onmousedown"); },
                             list);
}

namespace {
std::string InfoCellUrl(const std::string& block)
{
    auto has = [&](const char* mark) { return block.find(mark) != std::string::npos; };
    std::string url;
    if (has("**http%3"))
        url = TextBetween(block, "**http%3a", has("\" title") ? "\" title" : "\">");
    else
        url = TextBetween(block, "href=\"", has("\" >") ? "\" >" : "\">");
    if (url.compare(0, 4, "http") != 0)
        url = "http:" + url;
    return url;
}
}

int ParseBacklinksTdInfo(const std::string& url, std::vector<std::string>& list)
{
    return ParseBacklinksTdInfoPage(HttpGet(url), list);
}

int ParseBacklinksTdInfoPage(std::string page, std::vector<std::string>& list)
{
    RemoveHeadSections(page);
    int count = 0;
    std::string cell, block;
    std::size_t pos = 0;
    bool more;
    do {
        // The link block of each info cell; the first cell without one ends the page.
        ExtractNextTagFrom(page, pos, cell, "<td class=\"info\">", "</a>");
        // When the cell has no further link, more turns false, but the block found so far is still
        // used below before the loop ends.
        more = ExtractNextTag(cell, block, "<a href=", "</a>");
        if (!Trim(block).empty()) {
            list.push_back(MakeResultLine(InfoCellUrl(block), StripHtmlTags(block)));
            ++count;
        }
    } while (more);
    return count;
}
