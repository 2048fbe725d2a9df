#include "uResultWorkers.h"

#include "FastStrings.h"
#include "uSearchResults.h"
#include "uStrings.h"

#include <memory>
#include <vector>

std::string ResultPageUrl(const std::string& urlTemplate, const TResultPage& page)
{
    const std::string url = ReplaceWithFlags(urlTemplate, "MY_START_NUM", std::to_string(page.start), rfIgnoreCase);
    return ReplaceWithFlags(url, "MY_NUM_PER_PAGE", std::to_string(page.perPage), rfIgnoreCase);
}

int PostResultPage(TWorkerChannel& channel, TWorkerToken token, TResultParser parser, const std::string& url,
                   int code, bool dropBlankUrl)
{
    std::vector<std::string> lines;
    const int added = parser(url, lines);
    for (const std::string& line : lines) {
        auto record = std::make_unique<TFoundRecord>();
        if (!ReadResultLine(line, record->site, record->url, record->title))
            continue;
        if (dropBlankUrl && Trim(record->url).empty())
            continue;
        record->thread_id = token;
        channel.Post(code, std::move(record));
    }
    return added;
}
