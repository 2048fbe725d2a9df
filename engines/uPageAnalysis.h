#pragma once
// On-page checks of a downloaded page's HTML and the keyword analysis report
// built from them. Pure text work (no network, no database, no widgets).
// Markers are found after ASCII lower-casing; every search takes the first
// occurrence.
#include <string>
#include <vector>

// The first lines of the program's generated XHTML pages, up to the body:
// doctype, html tag, and the head with charset utf-8 and its title.
inline constexpr const char* XhtmlPageHead[] = {
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
    "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
    "<title>Analysis Report</title></head>",
};

// The lines as one text, each ended by CR LF: what the browser is given and
// what a saved report holds.
std::string JoinReportLines(const std::vector<std::string>& lines);

// A style tag that starts with a type attribute of text/css (any quoting).
bool HasInternalCss(const std::string& page);
// A script tag that starts with a language attribute of javascript.
bool HasInternalJavaScript(const std::string& page);
// The first tag after the head tag is a title tag; False without "<head".
bool IsTitleFirstInHead(const std::string& page);
// Comma-separated pieces of the meta keywords content: empty pieces between
// commas count, a trailing comma adds none; 0 without keywords.
int CountMetaKeywords(const std::string& page);
// Some trimmed piece of the meta keywords contains the keyword (case ignored).
bool IsKeywordInMetaKeywords(const std::string& page, const std::string& keyword);
// Text between "<title>" and "</title>" within the head, trimmed and in its
// own letter case. Each marker that is missing is skipped, so a title tag
// with attributes gives head text and a page without markers the whole page.
std::string GetPageTitle(const std::string& page);
// The keyword (case ignored) occurs in GetPageTitle; False for an empty one.
bool IsKeywordInTitle(const std::string& page, const std::string& keyword);

// Appends the lines of the "Advanced Analysis Report", an XHTML page with
// charset utf-8: advice from the checks above, the keyword's density and
// frequency in the page text, and up to 20 rows of the most frequent words
// (stop words and words under three letters left out). The URL and the
// keyword go into the page as given, without escaping; the URL trimmed, the
// keyword as typed.
void BuildAnalysisReport(const std::string& url, const std::string& page, const std::string& keyword,
                         std::vector<std::string>& report);

// A number in fixed notation with two decimals and the decimal separator of
// the current C locale (LC_NUMERIC), as the report shows percentages.
std::string FormatPercentFigure(long double value);
