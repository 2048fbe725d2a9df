/*
 * Does the keyword research's work apart from the widgets. Suggestion lines are split into phrase
 * and search count. Workers in slots 11-12 drain KeywordQueue and post each phrase's
 * competing-sites count. The finished rows are rendered as CSV or HTML text for export.
 */
#include "uCompetitionWorker.h"

#include "FastStrings.h"
#include "uFindOvertureKeywords.h"
#include "uFindPositions.h"
#include "uPageAnalysis.h"
#include "uStrings.h"
#include "uTextFile.h"

#include <cstring>

namespace {

constexpr int PauseBaseMs = 1500;
constexpr int PauseRange = 2500;
const char* const CRLF = "\r\n";

}  // namespace

bool SplitSuggestionLine(const std::string& line, std::string& keyword, std::string& searches)
{
    const size_t at = line.find(SuggestionSeparator);
    if (at == std::string::npos)
        return false;
    keyword = Trim(line.substr(0, at));
    // The separator and the blank that follows it.
    const size_t rest = at + std::strlen(SuggestionSeparator) + 1;
    searches = rest < line.size() ? Trim(line.substr(rest)) : "";
    return true;
}

std::string CompetitionUrl(const std::string& keyword)
{
    // The phrase is trimmed before it is encoded, so surrounding blanks never reach the query.
    return ReplaceWithFlags(CompetitionUrlTemplate, "MY_KEY_WORD", EncodeSearchTerm(Trim(keyword)),
                            rfIgnoreCase);
}

bool SameKeyword(const std::string& a, const std::string& b)
{
    return SameTextAscii(Trim(a), Trim(b));
}

void CompetitionThreadProc(const TAnalyzeJobsPtr& jobs, TWorkerToken token)
{
    RunQueueWorker(jobs->WorkerLock, jobs->ResearchInfo, jobs->KeywordQueue, [&](const std::string& keyword) {
        const int count = GetYahooResultCount(CompetitionUrl(keyword));
        // A page without a count is skipped at once: nothing was learnt.
        if (count < 0)
            return;
        // The record carries the phrase as it was queued, so the form can find its row with
        // SameKeyword.
        auto record = std::make_unique<TDetailsRecord>();
        record->thread_id = token;
        record->str2 = keyword;
        record->str3 = std::to_string(count);
        jobs->Channel->Post(wcCompetitionResult, std::move(record));
        WorkerPause(Random(PauseRange) + PauseBaseMs);
    });
}

std::string KeywordsCsvText(const std::vector<TKeywordRow>& rows)
{
    // Fields are separated by semicolons. Each field goes through CsvField, so a field that needs
    // quoting does not break the columns.
    std::string text = std::string("Keyword;Searches;Competing Websites") + CRLF;
    for (const TKeywordRow& row : rows)
        text += CsvField(row.keyword) + ";" + CsvField(row.searches) + ";" + CsvField(row.competing) + CRLF;
    return text;
}

std::string KeywordsHtmlText(const std::vector<TKeywordRow>& rows)
{
    const char* const headCell = "<td><font color=\"#ffffff\"><b>";
    const char* const headCellEnd = "</b></font></td>";
    std::string text;
    auto line = [&](const std::string& l) { text += l + CRLF; };
    // The head lines come from XhtmlPageHead. Each row's link is KeywordSearchLinkPrefix plus the
    // phrase as it stands, and the whole link is then HTML-escaped for the attribute.
    for (const char* headLine : XhtmlPageHead)
        line(headLine);
    line("<body>");
    line("<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\" bgcolor=\"#3399FF\">");
    line(std::string("<tr>") + headCell + "Keyword" + headCellEnd + headCell + "Searches" + headCellEnd + headCell +
         "Competing Websites" + headCellEnd + "</tr>");
    for (const TKeywordRow& row : rows) {
        const std::string keyword = HtmlEscape(row.keyword);
        line("<tr bgcolor=\"#ffffff\"><td><a href=\"" + HtmlEscape(KeywordSearchLinkPrefix + row.keyword) +
             "\" target=\"_blank\">" + keyword + "</a></td><td>" + HtmlEscape(row.searches) + "</td><td>" +
             HtmlEscape(row.competing) + "</td></tr>");
    }
    line("</table>");
    line("</body>");
    line("</html>");
    return text;
}
