/*
 * Runs one result page through a parser and posts each readable line to a worker channel as a
 * TFoundRecord tagged with the worker's token.
 */
#include "uResultWorkers.h"

#include "uSearchResults.h"
#include "uStrings.h"

#include <memory>
#include <vector>

int PostResultPage(TWorkerChannel& channel, TWorkerToken token, TResultParser parser, const std::string& url,
                   int code, bool dropBlankUrl)
{
    std::vector<std::string> lines;
    const int added = parser(url, lines);
    for (const std::string& line : lines) {
        auto record = std::make_unique<TFoundRecord>();
        // Lines without the separator are skipped but stay in the returned count.
        if (!ReadResultLine(line, record->site, record->url, record->title))
            continue;
        if (dropBlankUrl && Trim(record->url).empty())
            continue;
        // The token tells the receiver which worker posted the record.
        record->thread_id = token;
        channel.Post(code, std::move(record));
    }
    return added;
}
