/*
 * Builds result-page URLs from a search template and runs the page-by-page loop shared by result
 * searches, with callbacks that fetch, post and pause.
 */
#include "uResultPaging.h"

#include "FastStrings.h"

std::string ResultPageUrl(const std::string& urlTemplate, const TResultPage& page)
{
    const std::string url = ReplaceWithFlags(urlTemplate, "MY_START_NUM", std::to_string(page.start), rfIgnoreCase);
    return ReplaceWithFlags(url, "MY_NUM_PER_PAGE", std::to_string(page.perPage), rfIgnoreCase);
}

void RunResultPaging(int count, bool shortPageEnds, const std::function<bool()>& stopped,
                     const std::function<int(const TResultPage& page)>& fetchPage,
                     const std::function<void(int remaining, int nextStart, int lines)>& afterFullPage)
{
    int remaining = count;
    int start = 0;
    // Example: count 250 fetches {0,100} and {100,100}, then the last page {200,50}; count 100
    // fetches only {0,100}.
    while (remaining > ResultsPerPage) {
        if (stopped())
            return;  // not even the last page
        const TResultPage page{start, ResultsPerPage};
        // Remaining and start move before the fetch, so the last page after a break asks for the
        // leftover at the advanced start.
        remaining -= ResultsPerPage;
        start += ResultsPerPage;
        const int lines = fetchPage(page);
        if (lines == 0)
            break;
        // Zeroing remaining still lets afterFullPage run, then ends both the loop and the last
        // page.
        if (shortPageEnds && lines < ResultsPerPage)
            remaining = 0;
        if (afterFullPage)
            afterFullPage(remaining, start, lines);
    }
    // A count of zero or less fetches nothing.
    if (remaining > 0 && !stopped())
        fetchPage(TResultPage{start, remaining});
}
