#pragma once
// Where a tracked page's site stands among the first 100 results of Google,
// Yahoo and MSN, and how many inbound links two count queries report for the
// page. The searches and counts run on worker threads: they use only their
// arguments and the network, and pause with WorkerPause.
//
// Results (the same meaning as the stored history, uTrackKeywords.h):
//   position 1..100  index of the first result whose URL holds the site's domain;
//   0                the result page came and the site is not on it ("Not Top 100");
//   -1               PositionFailed: no whole result page came (none, an error
//                    page, one cut off mid-transfer, or no template), so
//                    nothing was measured; never to be compared as a rank.
//   count >= 0       the count the answer showed, 0 when it showed none;
//   -1               the count query got no whole answer.
#include "uTrackKeywords.h"

#include <string>
#include <vector>

// Host parts of the two count queries; the paths and query keys are fixed.
inline constexpr const char* GoogleBacklinkCountHost = "http://www.google.com";
inline constexpr const char* YahooBacklinkCountHost = "http://siteexplorer.search.yahoo.com";

// The engines' "position_url" templates (placeholders MY_SEARCH_TERM,
// MY_START_NUM, MY_NUM_PER_PAGE); '' when the row is missing. Main thread.
std::string GetGooglePositionUrl();
std::string GetYahooPositionUrl();
std::string GetMSNPositionUrl();

// "%", "&", "#" and "+" percent-encoded, so a phrase holding them stays one
// query value; blanks and everything else as typed.
std::string EncodeSearchTerm(const std::string& keyword);

// Download one result page and append one bare result URL per result block
// (a block without a URL still takes a place). False when no whole page came.
bool ParseGoogleResults(const std::string& url, std::vector<std::string>& list);
bool ParseYahooResults(const std::string& url, std::vector<std::string>& list);
bool ParseMSNResults(const std::string& url, std::vector<std::string>& list);

// Position of siteUrl's domain (ASCII case ignored, found anywhere in a result
// URL) among the first 100 results for keyword; see the header note. One page
// of 100 is asked for. The term goes into the template with "%", "&", "#" and
// "+" percent-encoded; Google's is the keyword trimmed with each inner blank
// made "+", Yahoo and MSN take the keyword untrimmed, blanks included. After
// a page with results the routine pauses 1000..1999 ms.
int GetGooglePosition(const std::string& urlTemplate, const std::string& siteUrl, const std::string& keyword);
int GetYahooPosition(const std::string& urlTemplate, const std::string& siteUrl, const std::string& keyword);
int GetMSNPosition(const std::string& urlTemplate, const std::string& siteUrl, const std::string& keyword);

// The number Google shows between "About " and "results" for "link:" + the
// page URL; -1 when no whole answer came.
int GetGoogleBacklinkCount(const std::string& pageUrl);
// The number between "Inlinks (" and ")</span>" of the site explorer's answer
// for the page URL; -1 when no whole answer came.
int GetYahooBacklinkCount(const std::string& pageUrl);

