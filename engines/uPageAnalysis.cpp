/*
 * Checks a page's HTML for on-page signals and builds the keyword analysis report as a list of
 * XHTML lines. Each public check lower-cases the page itself and hands it to a *Lower variant in
 * the anonymous namespace. BuildAnalysisReport lower-cases once, calls those variants directly and
 * reuses one split of the meta keywords. Word figures come from a single MeasureText pass over the
 * tag-stripped page, and AddBreakdownRows ranks those counts for the breakdown table. Row
 * templates are filled by ReplaceFast on placeholders such as %word%.
 */
#include "uPageAnalysis.h"

#include "FastStrings.h"
#include "FastStringFuncs.h"
#include "uHelper.h"
#include "uStrings.h"
#include "uTextInfo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <string_view>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    // An empty part is never found, even though std::string::find would report an empty needle at
    // position 0.
    return !part.empty() && text.find(part) != std::string::npos;
}

// First match of needle lying wholly inside [from, to), else npos.
std::size_t FindWithin(const std::string& text, const std::string& needle, std::size_t from, std::size_t to)
{
    // Example: text "abcd", needle "cd", to 3 gives at = 2, and 2 + 2 > 3, so the result is npos.
    const std::size_t at = text.find(needle, from);
    return (at != std::string::npos && at + needle.size() <= to) ? at : std::string::npos;
}

std::vector<std::string> MetaKeywordPieces(const std::string& page)
{
    // The split used by CountMetaKeywords and IsKeywordInMetaKeywords; BuildAnalysisReport splits
    // on its own because it also needs the raw content for the empty check.
    return SplitByChar(GetMetaKeywords(page), ',');
}

bool KeywordInPieces(const std::vector<std::string>& pieces, const std::string& keyword)
{
    // An empty keyword matches no piece; otherwise a substring of a trimmed, lower-cased piece is
    // enough, so "seo" matches " SEO tools".
    const std::string key = LowerCaseAscii(keyword);
    if (key.empty())
        return false;
    for (const std::string& piece : pieces)
        if (Contains(LowerCaseAscii(Trim(piece)), key))
            return true;
    return false;
}

const char* const OuterTable = "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\" align=\"center\">";
const char* const GreyRow = "<tr bgcolor=\"#f5f5f5\">";
const char* const InnerTable = "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">";
// %info_name% and %info_text% are filled by InfoRow.
const char* const InfoRowTemplate =
    "<tr><td width=\"180\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#FF0000\">%info_name%</font></td>"
    "<td bgcolor=\"#FFFFCC\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#000000\">%info_text%</font></td></tr>";
// %word%, %#% and %%% take the word, its count and its percentage in AddBreakdownRows.
const char* const WordRowTemplate =
    "<tr><td><font face=\"Arial, Helvetica, sans-serif\">%word%</font></td>"
    "<td><font face=\"Arial, Helvetica, sans-serif\">%#%</font></td>"
    "<td><font face=\"Arial, Helvetica, sans-serif\">%%%</font></td></tr>";

constexpr int MaxBreakdownRows = 20;
// The word advice appears only above this count.
constexpr int MostWords = 1320;
// Advice "too many" is given above 28 pieces, and "few" below 3 pieces when the content is not
// empty.
constexpr int MostMetaKeywords = 28;
constexpr int FewestMetaKeywords = 3;

// Compared exactly, case included; the counts hold lower-cased words, so lower-case entries are
// enough.
const char* const StopWords[] = {"you", "and", "the", "your", "have", "can", "for",
                                 "that", "this", "are", "with", "not", "now", "more"};

std::string InfoRow(const std::string& name, const std::string& text)
{
    // The name is substituted first, then the text into the result.
    return ReplaceFast(ReplaceFast(InfoRowTemplate, "%info_name%", name, true), "%info_text%", text, true);
}

// Characters, not bytes: a word of two accented letters is still short.
std::size_t CharacterCount(const std::string& word)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx); "éé" is 4 bytes but 2
    // characters.
    return static_cast<std::size_t>(std::count_if(word.begin(), word.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsStopWord(const std::string& word)
{
    // A linear search over the fourteen entries, exact match.
    return std::find(std::begin(StopWords), std::end(StopWords), word) != std::end(StopWords);
}

// The user's date and time forms, from the C library's LC_TIME.
std::string GeneratedAt()
{
    // localtime_r is the POSIX reentrant form and fills `local` without shared static storage.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char date[128] = {};
    char time[128] = {};
    // %x and %X give the locale's date and time forms; the 128-byte buffers bound each part.
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    return std::string(date) + " " + time;
}

// counts: the words of the lower-cased page text; wordTotal: their number.
void AddBreakdownRows(const TWordCountList& counts, int wordTotal, std::vector<std::string>& report)
{
    // Keeps the percentage division defined for a page without words.
    const int divisor = std::max(wordTotal, 1);
    // Highest count first, equal counts in first-appearance order. Usually
    // the rows come from the first few entries, so only a head of the order
    // is sorted; the rest only when the walk gets there.
    std::vector<std::size_t> order(counts.size());
    std::iota(order.begin(), order.end(), 0);
    // CompareWordCounts returns a negative value when a's count is higher, so a higher count comes
    // first; equal counts fall back to index order, which is first-appearance order because
    // entries are appended on a word's first occurrence.
    auto before = [&](std::size_t a, std::size_t b) {
        const int c = CompareWordCounts(counts, a, b);
        return c < 0 || (c == 0 && a < b);
    };
    // Example: with 1000 entries only the top 256 are put in order; the rest stay unordered but
    // every one of them ranks after those 256.
    std::size_t sorted = std::min<std::size_t>(order.size(), 256);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(), before);

    int added = 0;
    for (std::size_t i = 0; i < order.size() && added < MaxBreakdownRows; ++i) {
        // Reached only when more than 256 leading entries were skipped as short or stop words;
        // sorting the tail then completes the order, since partial_sort left every later entry
        // ranked after the head.
        if (i == sorted) {
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(i), order.end(), before);
            sorted = order.size();
        }
        const TWordCount& entry = counts[order[i]];
        DebugLog(Format("i = %d | add = %d | tl[i] = %s", static_cast<int>(i), added, entry.Word.c_str()));
        // Skipped words do not count toward the 20 rows.
        if (CharacterCount(entry.Word) <= 2 || IsStopWord(entry.Word))
            continue;
        std::string row = ReplaceFast(WordRowTemplate, "%word%", entry.Word, true);
        row = ReplaceFast(row, "%#%", std::to_string(entry.Count), true);
        // Example: 5 occurrences in 400 words gives 1.25, shown as "1.25".
        row = ReplaceFast(row, "%%%", FormatPercentFigure(static_cast<long double>(entry.Count) / divisor * 100), true);
        report.push_back(std::move(row));
        ++added;
    }
}

} // namespace

namespace {

// Whether the text holds the head directly followed by one of the value
// forms. One scan for all forms: a page without them is read once, not
// once per form.
bool ContainsAttribute(const std::string& text, std::string_view head, std::initializer_list<std::string_view> values)
{
    const std::string_view view(text);
    // Each occurrence of the head is tried in turn, so an earlier tag with another value does not
    // hide a later match.
    for (std::size_t at = view.find(head); at != std::string_view::npos; at = view.find(head, at + 1)) {
        const std::string_view rest = view.substr(at + head.size());
        // A prefix match only: "<style type=text/css>" matches the unquoted form.
        for (std::string_view value : values)
            if (rest.substr(0, value.size()) == value)
                return true;
    }
    return false;
}

// The checks on a page already lower-cased, so the report lowers it once.
bool HasInternalCssLower(const std::string& lower)
{
    return ContainsAttribute(lower, "<style type=", {"\"text/css\"", "'text/css'", "text/css"});
}

bool HasInternalJavaScriptLower(const std::string& lower)
{
    return ContainsAttribute(lower, "<script language=", {"\"javascript\"", "'javascript'", "javascript"});
}

bool IsTitleFirstInHeadLower(const std::string& lower)
{
    // Without "<head" or its closing '>', the answer is false.
    const std::size_t head = lower.find("<head");
    if (head == std::string::npos)
        return false;
    const std::size_t headEnd = lower.find('>', head + 1);
    if (headEnd == std::string::npos)
        return false;
    const std::size_t tag = lower.find('<', headEnd + 1);
    const std::size_t title = lower.find("title", headEnd + 1);
    // The title may start right after the next '<'. Example "<head><title>": headEnd 5, tag 6,
    // title 7 ≤ 7 gives true; "<head><meta><title>" gives title 13 > 7, so false.
    return tag != std::string::npos && title != std::string::npos && title <= tag + 1;
}

// Markers are found in the lower-cased copy, the title cut from the page.
std::string GetPageTitle(const std::string& page, const std::string& lower)
{
    // Positions found in `lower` are used to cut `page`, so both must have the same length. The
    // range only narrows, and from never passes to, because each found marker lies wholly inside
    // the current range.
    std::size_t from = 0;
    std::size_t to = page.size();
    if (const auto at = FindWithin(lower, "<head", from, to); at != std::string::npos)
        from = at;
    if (const auto at = FindWithin(lower, "</head>", from, to); at != std::string::npos)
        to = at;
    if (const auto at = FindWithin(lower, "<title>", from, to); at != std::string::npos)
        from = at + 7;
    if (const auto at = FindWithin(lower, "</title>", from, to); at != std::string::npos)
        to = at;
    return Trim(page.substr(from, to - from));
}

bool IsKeywordInTitle(const std::string& page, const std::string& lower, const std::string& keyword)
{
    // An empty keyword gives false through Contains.
    return Contains(LowerCaseAscii(GetPageTitle(page, lower)), LowerCaseAscii(keyword));
}

} // namespace

bool HasInternalCss(const std::string& page)
{
    // Each public check lower-cases the whole page per call; the report avoids this by calling the
    // Lower variants.
    return HasInternalCssLower(LowerCaseAscii(page));
}

bool HasInternalJavaScript(const std::string& page)
{
    return HasInternalJavaScriptLower(LowerCaseAscii(page));
}

bool IsTitleFirstInHead(const std::string& page)
{
    return IsTitleFirstInHeadLower(LowerCaseAscii(page));
}

int CountMetaKeywords(const std::string& page)
{
    return static_cast<int>(MetaKeywordPieces(page).size());
}

bool IsKeywordInMetaKeywords(const std::string& page, const std::string& keyword)
{
    return KeywordInPieces(MetaKeywordPieces(page), keyword);
}

std::string GetPageTitle(const std::string& page)
{
    return GetPageTitle(page, LowerCaseAscii(page));
}

bool IsKeywordInTitle(const std::string& page, const std::string& keyword)
{
    return IsKeywordInTitle(page, LowerCaseAscii(page), keyword);
}

std::string FormatPercentFigure(long double value)
{
    char text[64] = {};
    // "%.2Lf" takes a long double and gives two decimals, e.g. 12.345 gives "12.35" in the C
    // locale.
    std::snprintf(text, sizeof text, "%.2Lf", value);
    return text;
}

void BuildAnalysisReport(const std::string& url, const std::string& page, const std::string& keyword,
                         std::vector<std::string>& report)
{
    // The URL goes into the link trimmed; `key` is used for the meta and title checks, while the
    // keyword is printed and measured as typed.
    const std::string address = Trim(url);
    const std::string key = Trim(keyword);
    // One pass over the page's words serves the word advice, the density,
    // the frequency and the breakdown; lower-casing changes no word boundary.
    const TTextFigures figures = MeasureText(StripHtmlTags(page), keyword);
    const TWordCountList& counts = figures.Counts;
    const int wordCount = figures.Words;
    const int frequency = figures.KeywordFrequency;

    report.insert(report.end(), std::begin(XhtmlPageHead), std::end(XhtmlPageHead));
    report.push_back("<body>");
    report.push_back("<p><font size=\"+2\" face=\"Arial, Helvetica, sans-serif\" color=\"#000000\">"
                     "Advanced Analysis Report</font></p>");
    report.push_back("<p><font size=\"-1\" face=\"Arial, Helvetica, sans-serif\" color=\"#000000\"><b>For: <u><a href=\""
                     + address + "\" target=\"_blank\">" + address + "</a></u>");
    report.push_back("<br /><br />");
    report.push_back("Generated on: " + GeneratedAt());
    report.push_back("</b></font></p>");
    report.push_back("<p><font size=\"-1\" color=\"#000000\" face=\"Arial, Helvetica, sans-serif\"><b>Keyword: " + keyword
                     + "</b></font></p>");
    report.push_back(OuterTable);
    report.push_back("<tr bgcolor=\"#000000\" align=\"left\"><th scope=\"col\"><font face=\"Arial, Helvetica, sans-serif\" "
                     "color=\"#FFFFFF\">Optimization Advice</font></th></tr>");
    report.push_back(GreyRow);
    report.push_back("<td>");
    report.push_back(InnerTable);

    // Lower-cased once for every check below.
    const std::string lowerPage = LowerCaseAscii(page);
    if (HasInternalCssLower(lowerPage))
        report.push_back(InfoRow("Internal CSS:", "Your page uses internal CSS."));
    if (HasInternalJavaScriptLower(lowerPage))
        report.push_back(InfoRow("Internal JavaScript:", "Your page uses internal JavaScript."));
    if (!IsTitleFirstInHeadLower(lowerPage))
        report.push_back(InfoRow("Title:", "Title tag is not first tag in the header."));
    const std::string metaKeywords = GetMetaKeywords(page);
    const std::vector<std::string> metaPieces = SplitByChar(metaKeywords, ',');
    const int metaCount = static_cast<int>(metaPieces.size());
    // A piece count above 28 gives only the "too many" row, because the "few" branch needs fewer
    // than 3.
    if (metaCount > MostMetaKeywords)
        report.push_back(InfoRow("Keywords tag:", "Your <i>keywords</i> tag has too many keywords."));
    // Empty content gives "missing"; non-empty content with 1 or 2 pieces gives "few".
    if (!metaKeywords.empty() && metaCount < FewestMetaKeywords)
        report.push_back(InfoRow("Keywords tag:", "Your <i>keywords</i> tag has few keywords."));
    else if (metaKeywords.empty())
        report.push_back(InfoRow("Keywords tag:", "Your keywords tag is missing."));
    // With an empty keyword KeywordInPieces is false, so this row and the title row below both
    // appear whenever the tag has content.
    if (!metaKeywords.empty() && !KeywordInPieces(metaPieces, key))
        report.push_back(InfoRow("Keywords tag:", "Your keyword is not present in your keywords tag."));
    if (!IsKeywordInTitle(page, lowerPage, key))
        report.push_back(InfoRow("Page title:", "Your keyword is not present in the page title."));
    if (wordCount > MostWords)
        report.push_back(InfoRow("Number of words:",
                                 Format("Your page has %d words. For best results use 200 - 1300 words.", wordCount)));

    report.push_back("</table>");
    report.push_back("</td></tr></table>");
    report.push_back("<br />");
    report.push_back(OuterTable);
    report.push_back("<tr bgcolor=\"#000000\" align=\"left\"><th scope=\"col\"><font face=\"Arial, Helvetica, sans-serif\" "
                     "color=\"#FFFFFF\">Advanced Analysis</font></th></tr>");
    report.push_back(GreyRow);
    report.push_back("<td>");
    report.push_back(InnerTable);
    // Frequency over the sum of all counts, times 100; 4 matches in 400 words gives "1.00%".
    report.push_back(InfoRow("Keyword Density:", FormatPercentFigure(GetKeywordDensity(counts, frequency)) + "%"));
    report.push_back(InfoRow("Keyword Frequency:", std::to_string(frequency)));
    report.push_back("<tr><td width=\"180\" valign=\"top\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#FF0000\">"
                     "Text Breakdown:</font></td><td bgcolor=\"#FFFFCC\">");
    report.push_back("<table border=\"0\" cellpadding=\"1\" cellspacing=\"1\" width=\"100%\">");
    report.push_back("<tr><td><font face=\"Arial, Helvetica, sans-serif\"><b>Word</b></font></td>"
                     "<td><font face=\"Arial, Helvetica, sans-serif\"><b># Occurances</b></font></td>"
                     "<td><font face=\"Arial, Helvetica, sans-serif\"><b>%</b></font></td></tr>");
    // Takes at most MaxBreakdownRows rows, ranked by count.
    AddBreakdownRows(counts, wordCount, report);
    report.push_back("</table>");
    report.push_back("</td></tr>");
    report.push_back("</table>");
    report.push_back("</td></tr></table>");
    report.push_back("</body></html>");
}

std::string JoinReportLines(const std::vector<std::string>& lines)
{
    std::string text;
    // Every line, the last included, ends in CR LF; an empty list gives an empty text.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}
