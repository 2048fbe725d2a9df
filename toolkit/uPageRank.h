#pragma once
// A page's rank on the search engine's 0-10 scale and the number of a site's
// pages in its index, each read from one answer of the engine.
#include <cstdint>
#include <string>

// "0", or the one or two characters after the last colon of the answer;
// "0" also when the answer did not arrive whole.
std::string GetPageRank(const std::string& url);
// 0 when the answer cannot be read or did not arrive whole.
int GetIndexedPageCount(const std::string& siteUrl);

// The same two queries, telling a request that got no answer at all (no
// connection, an answer cut off mid-transfer, an HTTP error page, and for
// the count a body of nothing but blanks) from one that was answered: False
// then, with "0" and 0 as above. A missing answer is no evidence of a rank
// or a count of 0; an empty rank answer is the rank "0".
bool QueryPageRank(const std::string& url, std::string& rank);
bool QueryIndexedPageCount(const std::string& siteUrl, int& count);

// The checksum the rank endpoint expects: the 1996 lookup2 hash of `text`,
// seeded a = b = 0x9E3779B9, c = 0xE6359A60.
uint32_t RankChecksum(const std::string& text);
// The text the rank request asks about, and the address it goes to.
std::string RankQueryText(const std::string& url);
std::string RankRequestUrl(const std::string& url);

extern const char* const RankEndpointHost;
extern const char* const IndexedPagesUrlTemplate;
