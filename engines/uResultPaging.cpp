#include "uResultPaging.h"

#include "uStrings.h"

void RunResultPaging(int count, bool shortPageEnds, const std::function<bool()>& stopped,
                     const std::function<int(const TResultPage& page)>& fetchPage,
                     const std::function<void(int remaining, int nextStart, int lines)>& afterFullPage)
{
    int remaining = count;
    int start = 0;
    while (remaining > ResultsPerPage) {
        if (stopped())
            return;  // not even the last page
        const TResultPage page{start, ResultsPerPage};
        remaining -= ResultsPerPage;
        start += ResultsPerPage;
        const int lines = fetchPage(page);
        if (lines == 0)
            break;
        if (shortPageEnds && lines < ResultsPerPage)
            remaining = 0;
        if (afterFullPage)
            afterFullPage(remaining, start, lines);
    }
    if (remaining > 0 && !stopped())
        fetchPage(TResultPage{start, remaining});
}
