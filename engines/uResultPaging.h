#pragma once
// The paging every result search shares: the pages asked for and their URLs.
#include <functional>
#include <string>
#include <vector>

constexpr int ResultsPerPage = 100;

// One result page: index of its first result and the number asked for.
struct TResultPage {
    int start = 0;
    int perPage = 0;
    bool operator==(const TResultPage&) const = default;
};

// The search URL of one page: MY_START_NUM and MY_NUM_PER_PAGE filled in
// (first occurrence of each, in any case).
std::string ResultPageUrl(const std::string& urlTemplate, const TResultPage& page);

// The paging of a result search. Full pages of 100 while more than 100 are
// wanted, then one last page for the rest. `stopped` is asked before every
// page; `fetchPage` fetches and posts one page and gives the number of lines
// it brought: none ends the full pages at once (the last page still follows),
// and with `shortPageEnds` fewer than 100 ends the search after the pause.
// `afterFullPage` (the pause) runs after every full page that brought lines,
// with the results still wanted, the next start and the page's line count.
void RunResultPaging(int count, bool shortPageEnds, const std::function<bool()>& stopped,
                     const std::function<int(const TResultPage& page)>& fetchPage,
                     const std::function<void(int remaining, int nextStart, int lines)>& afterFullPage);

// A result page parser: fetches the page at the URL, appends lines
// "site --**-- url --**-- title" and returns how many it appended.
using TResultParser = int (*)(const std::string& url, std::vector<std::string>& list);
