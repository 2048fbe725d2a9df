/*
 * Walks a result page one block at a time between two markers, turning each non-blank block into a
 * result line built from its cut-out URL and its tag-stripped text.
 */
#include "uResultParsers.h"

#include "FastStringFuncs.h"
#include "uHelperText.h"
#include "uSearchResults.h"
#include "uStrings.h"

void ForEachResultBlock(std::string page, const std::string& blockStart, const std::string& blockEnd,
                        const std::function<void(const std::string& block)>& onBlock)
{
    // The page is taken by value, so removing its head sections leaves the caller's text
    // unchanged.
    RemoveHeadSections(page);
    std::string block;
    std::size_t pos = 0;
    bool more;
    // The do-while checks the block even after the extraction call that ends the walk.
    do {
        more = ExtractNextTagFrom(page, pos, block, blockStart, blockEnd);
        if (!Trim(block).empty())
            onBlock(block);
    } while (more);
}

int ParseResultBlocks(const std::string& page, const std::string& blockStart, const std::string& blockEnd,
                      const std::function<std::string(const std::string& block)>& urlOf,
                      std::vector<std::string>& list)
{
    // The count equals the lines appended to `list`.
    int count = 0;
    ForEachResultBlock(page, blockStart, blockEnd, [&](const std::string& block) {
        // A block whose URL comes out empty still gives a line.
        list.push_back(MakeResultLine(urlOf(block), StripHtmlTags(block)));
        ++count;
    });
    return count;
}
