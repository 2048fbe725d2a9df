// On-page checks, word figures and the keyword analysis report.
#include "uPageAnalysis.h"
#include "uTextInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Reads the whole fixture file from the SEOMV_FIXTURES directory in binary mode, so the analysis
// sees the bytes unchanged. It throws when the file cannot be opened, so a missing fixture fails
// the test instead of being analysed as an empty page.
std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(SEOMV_FIXTURES) + "/" + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds one two-cell row with exactly the markup the report emits. Every comparison below is by
// whole string, so a change to these attributes in the report must be copied here.
std::string InfoRow(const std::string& name, const std::string& text)
{
    return "<tr><td width=\"180\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#FF0000\">" + name
        + "</font></td><td bgcolor=\"#FFFFCC\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#000000\">" + text
        + "</font></td></tr>";
}

// Builds one text-breakdown row. The percent is passed as the already formatted text, for example
// "13.33", because the report prints two decimals and the test must match it character for
// character.
std::string WordRow(const std::string& word, int count, const std::string& percent)
{
    return "<tr><td><font face=\"Arial, Helvetica, sans-serif\">" + word
        + "</font></td><td><font face=\"Arial, Helvetica, sans-serif\">" + std::to_string(count)
        + "</font></td><td><font face=\"Arial, Helvetica, sans-serif\">" + percent + "</font></td></tr>";
}

// These advice rows are shared by several tests. Expected lists give them in the order the report
// writes them.
const std::string kTitleAdvice = InfoRow("Title:", "Title tag is not first tag in the header.");
const std::string kMissingAdvice = InfoRow("Keywords tag:", "Your keywords tag is missing.");
const std::string kNotInTitleAdvice = InfoRow("Page title:", "Your keyword is not present in the page title.");
const std::string kNotInTagAdvice = InfoRow("Keywords tag:", "Your keyword is not present in your keywords tag.");
const std::string kFewAdvice = InfoRow("Keywords tag:", "Your <i>keywords</i> tag has few keywords.");
const std::string kManyAdvice = InfoRow("Keywords tag:", "Your <i>keywords</i> tag has too many keywords.");

// Holds the whole output and the parts that change from page to page. The density and frequency
// fields hold only the cell text inside their fixed row markup, such as "10.00%" and "3".
struct TReport {
    std::vector<std::string> lines;
    std::vector<std::string> advice;
    std::vector<std::string> breakdown;
    std::string density;
    std::string frequency;
};

// Builds the report and cuts it into its variable parts; every fixed line is
// checked on the way.
TReport Build(const std::string& url, const std::string& page, const std::string& keyword)
{
    TReport r;
    // The sentinel shows that the report is appended to an existing list rather than replacing it;
    // the check that follows relies on it staying first.
    r.lines.push_back("kept");
    BuildAnalysisReport(url, page, keyword, r.lines);
    const auto& l = r.lines;
    EXPECT_EQ(l.front(), "kept");
    // Index of the next line to check; it starts at 1 to step over the sentinel.
    std::size_t i = 1;
    // Compares the line at i with the fixed text and advances even on a mismatch or past the end.
    // A missing or extra line therefore shows as failures but the walk still reaches the closing
    // markup. The bound check keeps an over-short report from being indexed out of range.
    auto expect = [&](const std::string& line) {
        EXPECT_LT(i, l.size());
        if (i < l.size()) {
            EXPECT_EQ(l[i], line) << "line " << i;
        }
        ++i;
    };
    const std::string outerTable = "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\" align=\"center\">";
    const std::string innerTable = "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">";
    expect("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    expect("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    expect("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /><title>Analysis Report</title></head>");
    expect("<body>");
    expect("<p><font size=\"+2\" face=\"Arial, Helvetica, sans-serif\" color=\"#000000\">Advanced Analysis Report</font></p>");
    const std::string trimmedUrl = url.substr(url.find_first_not_of(' ') == std::string::npos ? url.size() : url.find_first_not_of(' '));
    const std::string address = trimmedUrl.substr(0, trimmedUrl.find_last_not_of(' ') + 1);
    expect("<p><font size=\"-1\" face=\"Arial, Helvetica, sans-serif\" color=\"#000000\"><b>For: <u><a href=\"" + address
           + "\" target=\"_blank\">" + address + "</a></u>");
    expect("<br /><br />");
    // The generation time differs on each run, so only its prefix is checked. at() throws
    // out_of_range if the report stops early, and gtest reports that as a failure.
    EXPECT_THAT(l.at(i++), StartsWith("Generated on: "));
    expect("</b></font></p>");
    expect("<p><font size=\"-1\" color=\"#000000\" face=\"Arial, Helvetica, sans-serif\"><b>Keyword: " + keyword
           + "</b></font></p>");
    expect(outerTable);
    expect("<tr bgcolor=\"#000000\" align=\"left\"><th scope=\"col\"><font face=\"Arial, Helvetica, sans-serif\" "
           "color=\"#FFFFFF\">Optimization Advice</font></th></tr>");
    expect("<tr bgcolor=\"#f5f5f5\">");
    expect("<td>");
    expect(innerTable);
    // The advice rows are every line up to the first "</table>". The list may be empty when no
    // check fires.
    while (i < l.size() && l[i] != "</table>")
        r.advice.push_back(l[i++]);
    expect("</table>");
    expect("</td></tr></table>");
    expect("<br />");
    expect(outerTable);
    expect("<tr bgcolor=\"#000000\" align=\"left\"><th scope=\"col\"><font face=\"Arial, Helvetica, sans-serif\" "
           "color=\"#FFFFFF\">Advanced Analysis</font></th></tr>");
    expect("<tr bgcolor=\"#f5f5f5\">");
    expect("<td>");
    expect(innerTable);
    // The '@' marks where the variable cell text sits inside the fixed row.
    const std::string densityHead = InfoRow("Keyword Density:", "@");
    const std::string frequencyHead = InfoRow("Keyword Frequency:", "@");
    // Takes the next line, checks the part of the pattern before '@', and returns what lies
    // between that prefix and the length of the suffix; the suffix itself is not compared. A
    // missing line reads as empty, and a line shorter than prefix plus suffix gives an empty value
    // instead of a bad substr.
    auto valueOf = [&](const std::string& pattern) {
        const std::string line = i < l.size() ? l[i++] : std::string();
        const auto at = pattern.find('@');
        const std::string before = pattern.substr(0, at), after = pattern.substr(at + 1);
        EXPECT_THAT(line, StartsWith(before));
        if (line.size() < before.size() + after.size())
            return std::string();
        return line.substr(before.size(), line.size() - before.size() - after.size());
    };
    r.density = valueOf(densityHead);
    r.frequency = valueOf(frequencyHead);
    expect("<tr><td width=\"180\" valign=\"top\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#FF0000\">Text Breakdown:"
           "</font></td><td bgcolor=\"#FFFFCC\">");
    expect("<table border=\"0\" cellpadding=\"1\" cellspacing=\"1\" width=\"100%\">");
    expect("<tr><td><font face=\"Arial, Helvetica, sans-serif\"><b>Word</b></font></td><td><font face=\"Arial, Helvetica, "
           "sans-serif\"><b># Occurances</b></font></td><td><font face=\"Arial, Helvetica, sans-serif\"><b>%</b></font></td></tr>");
    // Breakdown rows run until the inner word table closes. A report without qualifying words
    // gives an empty list.
    while (i < l.size() && l[i] != "</table>")
        r.breakdown.push_back(l[i++]);
    expect("</table>");
    expect("</td></tr>");
    expect("</table>");
    expect("</td></tr></table>");
    expect("</body></html>");
    // After the closing markup nothing may follow, so extra lines fail here.
    EXPECT_EQ(i, l.size());
    return r;
}

// A page whose head starts with its title and carries the given keywords.
std::string Page(const std::string& title, const std::string& metaKeywords, const std::string& body)
{
    // The title is always the first tag in the head, so the title-order advice never fires for
    // these pages. An empty keyword string leaves out the meta tag entirely, which is how the
    // tests produce the "keywords tag missing" case.
    std::string page = "<html><head><title>" + title + "</title>";
    if (!metaKeywords.empty())
        page += "<meta name=\"keywords\" content=\"" + metaKeywords + "\">";
    return page + "</head>\n<body>" + body + "</body></html>";
}

// Each copy is followed by one blank, so Repeat("word", 3) gives "word word word " with three
// words.
std::string Repeat(const std::string& word, int n)
{
    std::string text;
    for (int k = 0; k < n; ++k)
        text += word + " ";
    return text;
}

// Gives n distinct comma-separated pieces, "item0, item1, ...". After the "red shoes, " prefix,
// Items(28) makes 29 keywords.
std::string Items(int n)
{
    std::string text;
    for (int k = 0; k < n; ++k)
        text += (k ? ", item" : "item") + std::to_string(k);
    return text;
}

} // namespace

TEST(OnPageChecks, InternalStyleAndScript)
{
    // Matching ignores letter case and accepts double, single or no quotes. It needs type to
    // follow "<style" after a single blank, so an extra attribute or a second blank does not
    // match. Any later tag on the page can still match, as the case with a plain-text style ahead
    // of a css one shows.
    const std::pair<std::string, bool> css[] = {
        {"<STYLE TYPE=\"TEXT/CSS\">", true},
        {"<style type='text/css'>", true},
        {"<style type=text/css>", true},
        {"<style media=\"all\" type=\"text/css\">", false},
        {"<style  type=\"text/css\">", false},
        {"<style type=\"text/plain\"></style><style type=text/css>", true},
        {"", false},
    };
    for (const auto& [page, expected] : css)
        EXPECT_EQ(HasInternalCss(page), expected) << page;
    // The same quoting and case rules apply to the language attribute. A type attribute naming
    // JavaScript does not count.
    const std::pair<std::string, bool> js[] = {
        {"<SCRIPT LANGUAGE=\"JavaScript\">", true},
        {"<script language='javascript'>", true},
        {"<script language=javascript>", true},
        {"<script type=\"text/javascript\">", false},
        {"<script language=\"vbscript\"><script language='javascript'>", true},
    };
    for (const auto& [page, expected] : js)
        EXPECT_EQ(HasInternalJavaScript(page), expected) << page;
}

TEST(OnPageChecks, TitleFirstInHead)
{
    // Letter case, attributes on the head tag and whitespace before the title are allowed. A page
    // without a head, an unclosed head or a head without a title gives false. A bare word title
    // right after the head opening also gives true.
    const std::pair<std::string, bool> cases[] = {
        {"<html><HEAD><Title>x</title><meta name=a></head>", true},
        {"<html><head lang=en>\n  <title>x</title></head>", true},
        {"<html><head><meta name=a><title>x</title></head>", false},
        {"<html><head>title text <meta></head>", true},
        {"<html><body><title>x</title>", false},
        {"<html><head", false},
        {"<head><p>no title at all", false},
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(IsTitleFirstInHead(page), expected) << page;
}

TEST(OnPageChecks, MetaKeywordsPieces)
{
    // Pieces are counted by commas. A trailing comma adds nothing, while an empty piece between
    // two commas counts, so "a,,b" gives 3. A missing tag gives 0.
    const std::pair<std::string, int> counts[] = {
        {"a, b, c", 3}, {"a, b, c,", 3}, {"a,,b", 3}, {"single", 1}, {"", 0},
    };
    for (const auto& [content, n] : counts)
        EXPECT_EQ(CountMetaKeywords(Page("t", content, "")), n) << content;
    EXPECT_EQ(CountMetaKeywords("<html><body>no meta</body></html>"), 0);

    // A keyword must equal one whole piece, ignoring letter case and the blanks around pieces.
    // Text spanning a comma never matches, and an empty keyword gives false.
    const std::string page = Page("t", "Cheap Flights, Red Shoes,hotels", "");
    EXPECT_TRUE(IsKeywordInMetaKeywords(page, "shoes"));
    EXPECT_TRUE(IsKeywordInMetaKeywords(page, "HOTELS"));
    EXPECT_FALSE(IsKeywordInMetaKeywords(page, "flights, red"));
    EXPECT_FALSE(IsKeywordInMetaKeywords(page, ""));
    EXPECT_FALSE(IsKeywordInMetaKeywords("<p>none</p>", "shoes"));
}

TEST(OnPageChecks, PageTitleAndKeywordInIt)
{
    // The first case shows that the text is trimmed and that a title inside the body is ignored.
    // The second and third cases fix the output for a title tag with attributes and for a title
    // outside the head. A page without tags is returned trimmed, and a title without a head is
    // still found.
    const std::pair<std::string, std::string> titles[] = {
        {"<html><HEAD><TITLE>  Red Shoes Shop </TITLE></HEAD><body><title>later</title>", "Red Shoes Shop"},
        {"<head><title lang=\"en\">Shoes</title></head>", "<head><title lang=\"en\">Shoes"},
        {"<head><meta x></head><body><title>body title</title>", "<head><meta x>"},
        {"  plain text  ", "plain text"},
        {"<title>No Head</title>", "No Head"},
    };
    for (const auto& [page, title] : titles)
        EXPECT_EQ(GetPageTitle(page), title) << page;
    // The keyword is compared ignoring letter case, and an empty keyword gives false.
    EXPECT_TRUE(IsKeywordInTitle("<head><title>Red Shoes</title></head>", "red SHOES"));
    EXPECT_FALSE(IsKeywordInTitle("<head><title>Red Shoes</title></head>", "boots"));
    EXPECT_FALSE(IsKeywordInTitle("<head><title>Red Shoes</title></head>", ""));
}

TEST(TextInfo, WordsAreRunsOfLetters)
{
    // The list starts filled, to show that SplitWords replaces its contents rather than appending.
    std::vector<std::string> words {"old"};
    // Letters, including multi-byte ones, form words. Digits, apostrophes, hyphens, punctuation
    // and the other escaped sequences split them, and a lone byte at the end yields no word, as
    // the expected list shows.
    SplitWords("Don't stop-me now: 42x\tGr\xC3\xBC\xC3\x9F" "e na\xC3\xAFve \xCE\xB1\xCE\xB2\xCE\xB3\xE2\x80\x94"
               "\xE6\x97\xA5\xE6\x9C\xAC 3\xC2\xBD x\xFFy \xC3",
               words);
    EXPECT_THAT(words, ElementsAre("Don", "t", "stop", "me", "now", "x", "Gr\xC3\xBC\xC3\x9F" "e", "na\xC3\xAFve",
                                   "\xCE\xB1\xCE\xB2\xCE\xB3", "\xE6\x97\xA5\xE6\x9C\xAC", "x", "y"));
    // The apostrophe and the hyphen each split a word, giving Don, t, stop, me, now: 5 words.
    EXPECT_EQ(GetWordCount("Don't stop-me now"), 5);
    SplitWords("", words);
    EXPECT_THAT(words, IsEmpty());
    SplitWords("1 2 3 !", words);
    EXPECT_THAT(words, IsEmpty());
    // A null output list raises std::logic_error from an assertion whose message names uTextInfo.
    // The FAIL catches the case where the call returns normally.
    try {
        SplitWords("x", nullptr);
        FAIL() << "no assertion";
    } catch (const std::logic_error& e) {
        EXPECT_THAT(e.what(), StartsWith("Assertion failure"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("uTextInfo"));
    }
}

TEST(TextInfo, FrequenciesKeepFirstFormAndOrder)
{
    // Counting merges into the existing list ignoring letter case. An entry keeps the first
    // spelling seen ("Zebra" from the list, "apple" from the input) and its first place, so Zebra
    // ends at 2 + 1 = 3.
    TWordCountList counts {{"Zebra", 2}};
    CountWordFrequencies({"apple", "ZEBRA", "Apple", "pear", "APPLE"}, counts);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0].Word, "Zebra");
    EXPECT_EQ(counts[0].Count, 3);
    EXPECT_EQ(counts[1].Word, "apple");
    EXPECT_EQ(counts[1].Count, 3);
    EXPECT_EQ(counts[2].Word, "pear");
    EXPECT_EQ(counts[2].Count, 1);
    // Entries are ordered by descending count. The result is 1 when the first index has the lower
    // count (1 against 3), -1 for the reverse, and 0 for equal counts.
    EXPECT_EQ(CompareWordCounts(counts, 2, 0), 1);
    EXPECT_EQ(CompareWordCounts(counts, 0, 2), -1);
    EXPECT_EQ(CompareWordCounts(counts, 0, 1), 0);
}

TEST(TextInfo, KeywordFrequencyAndDensity)
{
    struct TCase {
        const char* text;
        const char* keyword;
        int frequency;
        const char* density;
    };
    // Frequency counts case-insensitive occurrences of the trimmed keyword, including inside
    // longer words ("horseshoe") and overlapping ones ("aa" twice in "aaa"). Density is frequency
    // over word count times 100: 2 of 6 words gives 33.33, and 2 of 1 gives 200.00. A keyword
    // holding a hyphen, a digit or a doubled blank, an empty keyword and an empty text all give 0.
    const TCase cases[] = {
        {"Red shoes, red SHOES and boots", "Red Shoes ", 2, "33.33"},
        {"shoe shoes horseshoe boots", "shoe", 3, "75.00"},
        {"aaa", "aa", 2, "200.00"},
        {"red-shoes red shoes", "red-shoes", 0, "0.00"},
        {"mp3 player mp3", "mp3", 0, "0.00"},
        {"red  shoes", "red  shoes", 0, "0.00"},
        {"red shoes", "", 0, "0.00"},
        {"", "red", 0, "0.00"},
        {"one two three", "two", 1, "33.33"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GetKeywordFrequency(c.text, c.keyword), c.frequency) << c.text << " / " << c.keyword;
        EXPECT_EQ(FormatPercentFigure(GetKeywordDensity(c.text, c.keyword)), c.density) << c.text << " / " << c.keyword;
        // The report's single pass gives the same figures.
        const TTextFigures figures = MeasureText(c.text, c.keyword);
        // MeasureText must agree with the separate functions on the frequency and the word count.
        EXPECT_EQ(figures.KeywordFrequency, c.frequency) << c.text << " / " << c.keyword;
        EXPECT_EQ(figures.Words, GetWordCount(c.text)) << c.text;
    }
    // Unlike CountWordFrequencies, these counts hold lower-cased words. The keyword counts once,
    // because the second "ZEBRA" is not followed by "apple".
    const TTextFigures figures = MeasureText("Zebra apple, ZEBRA", "zebra apple");
    ASSERT_EQ(figures.Counts.size(), 2u);
    EXPECT_EQ(figures.Counts[0].Word, "zebra");
    EXPECT_EQ(figures.Counts[0].Count, 2);
    EXPECT_EQ(figures.Counts[1].Word, "apple");
    EXPECT_EQ(figures.KeywordFrequency, 1);
}

TEST(AnalysisReport, EmptyPageGivesTheFailedDownloadReport)
{
    // With no page text, the report gives the title, missing-tag and not-in-title advice. It gives
    // neither the not-in-tag row nor word-count advice. The padded address is trimmed in the link,
    // and the figures read 0.00% and 0.
    const TReport r = Build("  http://example.com/x.html ", "", "Red Shoes ");
    EXPECT_THAT(r.advice, ElementsAre(kTitleAdvice, kMissingAdvice, kNotInTitleAdvice));
    EXPECT_EQ(r.density, "0.00%");
    EXPECT_EQ(r.frequency, "0");
    EXPECT_THAT(r.breakdown, IsEmpty());
}

TEST(AnalysisReport, AdviceRowsFollowTheChecks)
{
    struct TCase {
        const char* name;
        std::string page;
        std::string keyword;
        std::vector<std::string> advice;
    };
    // Three keywords is the smallest list that draws no "few" advice, and it holds the keyword.
    const std::string good = "red shoes, boots, sandals";
    // The bounds are: 29 keywords gives "too many" and 28 does not; 3 passes and 2 gives "few". A
    // blank-padded keyword is trimmed before the checks. When both the tag and title checks fail,
    // the tag row comes first.
    const TCase cases[] = {
        {"all well", Page("Red Shoes", good, "text"), "red shoes", {}},
        {"keyword blank-padded", Page("Red Shoes", good, "text"), "  Red Shoes  ", {}},
        {"internal css and script",
         Page("Red Shoes", good, "<style type=\"text/css\"></style><script language=\"javascript\"></script>"), "red shoes",
         {InfoRow("Internal CSS:", "Your page uses internal CSS."),
          InfoRow("Internal JavaScript:", "Your page uses internal JavaScript.")}},
        {"meta before title",
         "<html><head><meta name=\"keywords\" content=\"" + good + "\"><title>Red Shoes</title></head></html>", "red shoes",
         {kTitleAdvice}},
        {"keywords tag missing", Page("Red Shoes", "", "text"), "red shoes", {kMissingAdvice}},
        {"29 keywords", Page("Red Shoes", "red shoes, " + Items(28), "text"), "red shoes", {kManyAdvice}},
        {"28 keywords", Page("Red Shoes", "red shoes, " + Items(27), "text"), "red shoes", {}},
        {"3 keywords", Page("Red Shoes", "red shoes, a, b", "text"), "red shoes", {}},
        {"2 keywords", Page("Red Shoes", "red shoes, boots", "text"), "red shoes", {kFewAdvice}},
        {"keyword not in tag or title", Page("Boots", good, "text"), "clogs", {kNotInTagAdvice, kNotInTitleAdvice}},
    };
    for (const TCase& c : cases)
        EXPECT_THAT(Build("http://example.com/", c.page, c.keyword).advice, ElementsAreArray(c.advice)) << c.name;
}

TEST(AnalysisReport, WordCountAdviceAtItsBound)
{
    for (int words : {1320, 1321}) {
        // The two title words plus words - 2 body words give the total; the meta keywords do not
        // add to it. At 1320 words there is no advice and at 1321 the word-count row appears. The
        // one-word pages in other tests draw no such row.
        const TReport r = Build("http://example.com/", Page("Red Shoes", "red shoes, a, b", Repeat("word", words - 2)), "red shoes");
        if (words == 1320)
            EXPECT_THAT(r.advice, IsEmpty());
        else
            EXPECT_THAT(r.advice, ElementsAre(InfoRow("Number of words:",
                                                      "Your page has 1321 words. For best results use 200 - 1300 words.")));
    }
}

TEST(AnalysisReport, BreakdownLooksAtEveryEntry)
{
    // A single qualifying word, and the least frequent one, still get their rows.
    EXPECT_THAT(Build("u", "<p>zebra</p>", "zebra").breakdown, ElementsAre(WordRow("zebra", 1, "100.00")));
    // Counts merge across letter case and keep the first spelling. Rows come in descending count:
    // 3 of 5 gives 60.00 and 2 of 5 gives 40.00.
    EXPECT_THAT(Build("u", "<p>Apple apple APPLE pear Pear</p>", "apple").breakdown,
                ElementsAre(WordRow("apple", 3, "60.00"), WordRow("pear", 2, "40.00")));
    // Stop words and short words give no rows but count in the percentages.
    EXPECT_THAT(Build("u", "<p>the the and you ox ox at more now zebra</p>", "x").breakdown,
                ElementsAre(WordRow("zebra", 1, "10.00")));
    // Stop words and words of two letters or fewer are left out of the rows but stay in the word
    // total. Ten words with zebra once gives 10.00.
    EXPECT_THAT(Build("u", "<p>The and you of it</p>", "x").breakdown, IsEmpty());

    // Hundreds of frequent short words ahead of the first qualifying one.
    std::string body;
    // Builds 300 distinct two-letter words, each three times. That is 900 excluded words ahead of
    // the only qualifying ones, so the total is 903. Zebra's 2 of 903 gives 0.22 and apple's 1 of
    // 903 gives 0.11.
    for (int k = 0; k < 300; ++k)
        body += Repeat(std::string {static_cast<char>('a' + k / 26), static_cast<char>('a' + k % 26)}, 3);
    body += "apple zebra zebra";
    EXPECT_THAT(Build("u", "<p>" + body + "</p>", "x").breakdown,
                ElementsAre(WordRow("zebra", 2, "0.22"), WordRow("apple", 1, "0.11")));
}

TEST(AnalysisReport, BreakdownShowsTheTwentyMostFrequentWords)
{
    std::string body;
    int total = 0;
    // Word k appears 30 - k times, so the counts run from 30 down to 6 and total 450. Only the 20
    // largest show, in descending order.
    for (int k = 0; k < 25; ++k) {
        std::string word = "word";
        word += static_cast<char>('a' + k);
        body += Repeat(word, 30 - k);
        total += 30 - k;
    }
    const TReport r = Build("u", "<body>" + body + "</body>", "worda");
    ASSERT_EQ(r.breakdown.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        std::string word = "word";
        word += static_cast<char>('a' + k);
        char percent[32];
        // Formats with two decimals, as the report does: word 0 gives 30 / 450 * 100 = 6.67.
        std::snprintf(percent, sizeof percent, "%.2f", (30.0 - k) / total * 100);
        EXPECT_EQ(r.breakdown[k], WordRow(word, 30 - k, percent)) << k;
    }
    // The keyword "worda" occurs 30 times.
    EXPECT_EQ(r.frequency, "30");
}

TEST(AnalysisReport, FixturePageFigures)
{
    // The trailing blank in the address is trimmed, as in the other report tests.
    const TReport r = Build("http://shop.example.com/ ", Fixture("report/shoe_shop.html"), "Red Shoes");
    EXPECT_THAT(r.advice, ElementsAre(InfoRow("Internal CSS:", "Your page uses internal CSS."), kTitleAdvice, kFewAdvice));
    EXPECT_EQ(r.frequency, "3");
    // The figures imply 30 words: 3 keyword hits give 10.00% and 4 shoes give 13.33. Multi-byte
    // words stay whole in the breakdown.
    EXPECT_EQ(r.density, "10.00%");
    EXPECT_THAT(r.breakdown, ElementsAre(WordRow("shoes", 4, "13.33"), WordRow("red", 3, "10.00"),
                                         WordRow("caf\xC3\xA9", 2, "6.67"), WordRow("shop", 1, "3.33"),
                                         WordRow("boots", 1, "3.33"), WordRow("sandals", 1, "3.33"),
                                         WordRow("\xC3\xBC" "ber", 1, "3.33")));
}
