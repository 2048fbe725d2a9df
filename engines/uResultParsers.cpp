#include "uResultParsers.h"

#include "FastStringFuncs.h"
#include "uHelperText.h"
#include "uSearchResults.h"
#include "uStrings.h"

int ParseResultBlocks(const std::string& page, const std::string& blockStart, const std::string& blockEnd,
                      const std::function<std::string(const std::string& block)>& urlOf,
                      std::vector<std::string>& list)
{
    std::string rest = page;
    RemoveHeadSections(rest);
    int count = 0;
    std::string block;
    std::size_t pos = 0;
    bool more;
    do {
        more = ExtractNextTagFrom(rest, pos, block, blockStart, blockEnd);
        if (!Trim(block).empty()) {
            // A block whose URL comes out empty still gives a line.
            list.push_back(MakeResultLine(urlOf(block), StripHtmlTags(block)));
            ++count;
        }
    } while (more);
    return count;
}
