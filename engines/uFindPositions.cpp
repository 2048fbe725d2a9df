#include "uFindPositions.h"

#include "FastStrings.h"
#include "FastStringFuncs.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uPause.h"
#include "uResultPaging.h"
#include "uResultParsers.h"
#include "uSearchResults.h"
#include "uStrings.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kResultPageTimeoutMs = 10000;

// The engine's answer, or '' when none came, it was an error page (a block
// or "too many requests" page) or it broke off before its end: such an
// answer measured nothing, and read as a result page it would record a lost
// ranking.
std::string FetchAnswerPage(const std::string& url)
{
    long status = 0;
    bool complete = false;
    std::string page = HttpGetStatus(url, kResultPageTimeoutMs, status, &complete);
    return status >= 400 || !complete ? std::string() : page;
}

// Walks the result blocks of a page and appends prefix + the block's URL for
// each block that is not blank. False when no whole page came.
bool ParseBareResults(const std::string& url, const std::string& blockStart, const std::string& blockEnd,
                      const std::string& urlStart, const std::string& urlEnd, const std::string& prefix,
                      std::vector<std::string>& list)
{
    std::string page = url.empty() ? std::string() : FetchAnswerPage(url);
    if (page.empty())
        return false;
    ForEachResultBlock(std::move(page), blockStart, blockEnd, [&](const std::string& block) {
        list.push_back(prefix + TextBetween(block, urlStart, urlEnd));
    });
    return true;
}

std::string RequestUrl(const std::string& urlTemplate, const std::string& term)
{
    return ResultPageUrl(ReplaceWithFlags(urlTemplate, "MY_SEARCH_TERM", term, rfIgnoreCase), {0, ResultsPerPage});
}

using TParser = bool (*)(const std::string&, std::vector<std::string>&);

int FindPosition(const std::string& requestUrl, TParser parser, const std::string& siteUrl)
{
    std::vector<std::string> results;
    if (!parser(requestUrl, results))
        return PositionFailed;
    if (results.empty())
        return 0;
    // Any spelling of the domain: hosts are case-blind, and a redirect link
    // still carries it somewhere in the URL.
    std::string domain = GetDomainName(siteUrl);
    int position = 0;
    for (size_t i = 0; i < results.size(); ++i)
        if (FindNoCase(results[i], domain, 0) != std::string::npos) {
            position = static_cast<int>(i) + 1;
            break;
        }
    WorkerPause(Random(1000) + 1000);
    return position;
}

std::string RemoveChars(const std::string& text, const char* drop)
{
    std::string kept;
    for (char c : text)
        if (!std::strchr(drop, c))
            kept += c;
    return kept;
}

// A count as the answers write it; anything that is not a count gives 0.
int ReadCount(const std::string& text)
{
    int value = 0;
    if (!WholeNumber(text, value) || value < 0)
        return 0;
    return value;
}
}

std::string EncodeSearchTerm(const std::string& keyword)
{
    return PercentEncodeChars(keyword, "%&#+");
}

std::string GetGooglePositionUrl()
{
    return GetEngineSetting("google", "position_url");
}

std::string GetYahooPositionUrl()
{
    return GetEngineSetting("yahoo", "position_url");
}

std::string GetMSNPositionUrl()
{
    return GetEngineSetting("msn", "position_url");
}

bool ParseGoogleResults(const std::string& url, std::vector<std::string>& list)
{
    return ParseBareResults(url, "<h3 class=\"r\">", "</h3>", "href=\"", "\" class", "", list);
}

bool ParseYahooResults(const std::string& url, std::vector<std::string>& list)
{
    // "**http%3a" is an escaped "http:" whose slashes follow; put the scheme back.
    return ParseBareResults(url, "<a class=\"yschttl spt\"", "\">", "**http%3a", "\">", "http:", list);
}

bool ParseMSNResults(const std::string& url, std::vector<std::string>& list)
{
    return ParseBareResults(url, "<div class=\"sb_tlst\"><h3>", "</h3></div>", "href=\"", "\" onmousedown", "",
                            list);
}

int GetGooglePosition(const std::string& urlTemplate, const std::string& siteUrl, const std::string& keyword)
{
    std::string term = EncodeSearchTerm(Trim(keyword));
    for (char& c : term)
        if (c == ' ')
            c = '+';
    std::string url = urlTemplate.empty() ? std::string() : RequestUrl(urlTemplate, term);
    DebugLog("Google URL: " + url);
    return FindPosition(url, ParseGoogleResults, siteUrl);
}

int GetYahooPosition(const std::string& urlTemplate, const std::string& siteUrl, const std::string& keyword)
{
    std::string url = urlTemplate.empty() ? std::string() : RequestUrl(urlTemplate, EncodeSearchTerm(keyword));
    return FindPosition(url, ParseYahooResults, siteUrl);
}

int GetMSNPosition(const std::string& urlTemplate, const std::string& siteUrl, const std::string& keyword)
{
    std::string url = urlTemplate.empty() ? std::string() : RequestUrl(urlTemplate, EncodeSearchTerm(keyword));
    return FindPosition(url, ParseMSNResults, siteUrl);
}

int GetGoogleBacklinkCount(const std::string& pageUrl)
{
    std::string url = std::string(GoogleBacklinkCountHost) + "/search?hl=en&q=link%3a" + pageUrl;
    std::string page = FetchAnswerPage(url);
    if (page.empty())
        return -1;
    RemoveHeadSections(page);
    if (page.find("About ") == std::string::npos)
        return 0;
    // From the first "About" (which need not be the one with the blank) and
    // the character after it.
    page.erase(0, std::min(page.size(), page.find("About") + 6));
    auto end = page.find("results");
    if (end == std::string::npos)
        return 0;
    page.erase(end);
    return ReadCount(RemoveChars(Trim(StripHtmlTags(page)), ",. "));
}

int GetYahooBacklinkCount(const std::string& pageUrl)
{
    std::string page = FetchAnswerPage(std::string(YahooBacklinkCountHost) + "/search?p=" + pageUrl +
                                       "&bwmf=u&bwms=p&fr2=seo-rd-se&bwm=i");
    if (page.empty())
        return -1;
    RemoveHeadSections(page);
    const std::string start = "Inlinks (";
    auto from = page.find(start);
    if (from == std::string::npos)
        return 0;
    page.erase(0, from + start.size());
    auto end = page.find(")</span>");
    if (end == std::string::npos)
        return 0;
    page.erase(end);
    return ReadCount(RemoveChars(Trim(StripHtmlTags(page)), ",. ()"));
}
