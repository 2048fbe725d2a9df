/*
 * Reads the search for pages with submission forms: the engine's forms_url setting gives the
 * request URL, and each parser fetches one result page and cuts a URL out of every result block of
 * its layout with TextBetween. The count that ParseResultBlocks returns goes back to the caller.
 */
#include "uFindSubmitForms.h"

#include "FastStringFuncs.h"

#include "uHelperText.h"
#include "uHttp.h"
#include "uResultParsers.h"
#include "uSearchResults.h"

std::string GetFormsSearchUrl(const std::string& engine)
{
    return GetEngineSetting(engine, "forms_url");
}

int ParseResultsH3Class(const std::string& url, std::vector<std::string>& list)
{
    return ParseResultBlocks(HttpGet(url), "<h3 class=\"r\">", "</h3>",
                             [](const std::string& block) { return TextBetween(block, "href=\"", "\" class"); },
                             list);
}

int ParseResultsDivH3(const std::string& url, std::vector<std::string>& list)
{
    // "**http%3a" is an escaped "http:" whose slashes follow; put the scheme back.
    return ParseResultBlocks(
        HttpGet(url), "<div><h3>", "</div>",
        [](const std::string& block) { return "http:" + TextBetween(block, "**http%3a", "\" data-"); }, list);
}

int ParseResultsH3Anchor15(const std::string& url, std::vector<std::string>& list)
{
    // Unlike the other two parsers, this fetch waits up to 15000 ms for the page.
    return ParseResultBlocks(HttpGetTimeout(url, 15000), "<h3><a href=\"", "</h3>",
                             [](const std::string& block) { return TextBetween(block, "href=\"", "\" onmousedown"); },
                             list);
}
