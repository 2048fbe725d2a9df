#pragma once
// The keyword research without widgets: the suggestion lines, the
// competing-sites count worker (slots 11-12) and the export texts.
#include "uAnalyzeWorkers.h"

#include <string>
#include <vector>

// The count query of the search engine's web search; MY_KEY_WORD takes the phrase.
inline constexpr const char* CompetitionUrlTemplate =
    "http://search.yahoo.com/search?p=MY_KEY_WORD&toggle=1&cop=mss&ei=UTF-8&fr=yfp-t-701";
// Where an exported phrase links to.
inline constexpr const char* KeywordSearchLinkPrefix = "http://www.google.com/search?hl=en&q=";

inline constexpr const char* SuggestionSeparator = "--**--";

// Keyword and searches of a suggestion line "keyword --**-- count"; false
// for a line without the separator.
bool SplitSuggestionLine(const std::string& line, std::string& keyword, std::string& searches);

// The count query of a phrase (trimmed, encoded by EncodeSearchTerm).
std::string CompetitionUrl(const std::string& keyword);
// Whether a row's phrase is the counted one: trimmed, ASCII case ignored.
bool SameKeyword(const std::string& a, const std::string& b);

// Takes phrases from KeywordQueue until it is empty or the research is
// cancelled; a wcCompetitionResult (str2 the phrase, str3 the count) for
// each that shows a count, followed by a pause; none and no pause otherwise.
void CompetitionThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token);

// One exported row: Keyword, Searches, Competing Websites.
struct TKeywordRow {
    std::string keyword, searches, competing;
};
// The exports' texts, UTF-8, every line ended by CR LF. CSV: the header line,
// then one line per row with fields quoted where needed. HTML: an XHTML page
// with one table row per row, text and link escaped.
std::string KeywordsCsvText(const std::vector<TKeywordRow>& rows);
std::string KeywordsHtmlText(const std::vector<TKeywordRow>& rows);
