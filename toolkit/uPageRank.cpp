#include "uPageRank.h"

#include "FastStringFuncs.h"
#include "FastStrings.h"
#include "uHelperText.h"
#include "uHttp.h"
#include "uStrings.h"


const char* const RankEndpointHost = "toolbarqueries.google.com";
const char* const IndexedPagesUrlTemplate = "http://www.google.com/search?q=site:MY_URL&hl=en&filter=0&num=1";

namespace {
void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

uint32_t Byte(const std::string& s, size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

uint32_t Word(const std::string& s, size_t i)
{
    return Byte(s, i) | (Byte(s, i + 1) << 8) | (Byte(s, i + 2) << 16) | (Byte(s, i + 3) << 24);
}

// Everything up to and including the first `mark`, removed.
void DropThrough(std::string& text, char mark)
{
    auto at = text.find(mark);
    if (at != std::string::npos)
        text.erase(0, at + 1);
}
}

uint32_t RankChecksum(const std::string& text)
{
    uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = 0xE6359A60u;
    size_t i = 0, left = text.size();
    for (; left >= 12; i += 12, left -= 12) {
        a += Word(text, i);
        b += Word(text, i + 4);
        c += Word(text, i + 8);
        Mix(a, b, c);
    }
    c += static_cast<uint32_t>(text.size());
    switch (left) {
    case 11: c += Byte(text, i + 10) << 24; [[fallthrough]];
    case 10: c += Byte(text, i + 9) << 16; [[fallthrough]];
    case 9: c += Byte(text, i + 8) << 8; [[fallthrough]];
    case 8: b += Byte(text, i + 7) << 24; [[fallthrough]];
    case 7: b += Byte(text, i + 6) << 16; [[fallthrough]];
    case 6: b += Byte(text, i + 5) << 8; [[fallthrough]];
    case 5: b += Byte(text, i + 4); [[fallthrough]];
    case 4: a += Byte(text, i + 3) << 24; [[fallthrough]];
    case 3: a += Byte(text, i + 2) << 16; [[fallthrough]];
    case 2: a += Byte(text, i + 1) << 8; [[fallthrough]];
    case 1: a += Byte(text, i); break;
    default: break;
    }
    Mix(a, b, c);
    return c;
}

std::string RankQueryText(const std::string& url)
{
    std::string query = "info:" + url;
    // Two independent cuts: an "&" is cut through also when no "?" stood before it.
    DropThrough(query, '?');
    DropThrough(query, '&');
    return query;
}

std::string RankRequestUrl(const std::string& url)
{
    std::string query = RankQueryText(url);
    std::string hashed = query.find('%') != std::string::npos ? UrlDecodeHex(query) : query;
    return std::string("http://") + RankEndpointHost + "/search?client=navclient-auto&ch=6" +
           std::to_string(RankChecksum(hashed)) + "&features=Rank&q=" + query;
}

namespace {
std::string RankFromAnswer(std::string answer)
{
    answer = Trim(answer);
    auto colon = answer.rfind(':');
    if (colon != std::string::npos)
        answer.erase(0, colon + 1);
    answer = Trim(answer);
    if (answer.empty() || answer.size() > 2)
        return "0";
    return answer;
}

int CountFromAnswer(const std::string& answer)
{
    std::string text = Trim(answer);
    RemoveHeadSections(text);
    auto about = text.find("About");
    if (about != std::string::npos)
        text.erase(0, std::min(text.size(), about + 6));  // the word and the blank after it
    auto results = text.find("results");
    if (results != std::string::npos)
        text.erase(results);
    text = Trim(text);
    DropThrough(text, ' ');
    text = StripHtmlTags(text);
    text = Trim(ReplaceFast(text, ",", "", true));
    text = Trim(ReplaceFast(text, ".", "", true));
    int count = 0;
    // Digits only: a count has no sign.
    if (text.find_first_not_of("0123456789") != std::string::npos || !WholeNumber(text, count))
        return 0;
    return count;
}

std::string IndexedPagesRequestUrl(const std::string& siteUrl)
{
    return ReplaceFast(IndexedPagesUrlTemplate, "MY_URL", siteUrl, false);
}
}

std::string GetPageRank(const std::string& url)
{
    std::string rank;
    QueryPageRank(url, rank);
    return rank;
}

int GetIndexedPageCount(const std::string& siteUrl)
{
    int count = 0;
    QueryIndexedPageCount(siteUrl, count);
    return count;
}

namespace {
// An error page is the server's word that the query failed, not a figure.
bool Succeeded(long status)
{
    return status >= 200 && status < 300;
}
}

bool QueryPageRank(const std::string& url, std::string& rank)
{
    long status = 0;
    bool complete = false;
    const std::string answer = HttpGetStatus(RankRequestUrl(url), 0, status, &complete);
    // An empty answer is how the service says a page has no rank; a cut one
    // says nothing, and "Rank_1:1:10" cut after its "1" would read as 1.
    rank = complete ? RankFromAnswer(answer) : "0";
    return Succeeded(status) && complete;
}

bool QueryIndexedPageCount(const std::string& siteUrl, int& count)
{
    long status = 0;
    bool complete = false;
    const std::string answer = HttpGetStatus(IndexedPagesRequestUrl(siteUrl), 0, status, &complete);
    // Only a whole answer is read: a number cut off mid-transfer ("About 1,2"
    // of "About 1,234 results") reads as another.
    count = complete ? CountFromAnswer(answer) : 0;
    // A results page is never empty: a blank one says nothing about the count,
    // and neither does one cut off.
    return Succeeded(status) && complete && !Trim(answer).empty();
}
