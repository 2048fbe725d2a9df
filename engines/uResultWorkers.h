#pragma once
// What the result-search workers of the sections share: posting the lines
// of one result page.
#include "uResultPaging.h"
#include "uThreadsHelper.h"

#include <string>

// Fetches one result page through `parser` and posts each of its lines as a
// TFoundRecord with `code`; with `dropBlankUrl` a line without a URL posts
// nothing. Gives the number of lines the parser brought, which counts lines
// that post nothing too.
int PostResultPage(TWorkerChannel& channel, TWorkerToken token, TResultParser parser, const std::string& url,
                   int code, bool dropBlankUrl);
