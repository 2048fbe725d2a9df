/*
 * Tests the text helpers used on downloaded pages and addresses: separating text from tags, left
 * and right slices, splitting, removing head sections, delimiter-based tag and value extraction,
 * meta description and keywords, hex decoding of URLs, domain and site root, and anchor-text
 * lookup. Each test is a table of cases run under SCOPED_TRACE, with the input printed by Show, so
 * a failure names its case even when the input holds zero bytes or non-ASCII bytes. Inputs built
 * with the s suffix keep their embedded zero bytes. The large-page tests check that loops over
 * repeated markers finish and still give exact output.
 */
#include "FastStringFuncs.h"
#include "uHelperText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
// PrintToString escapes zero and high bytes, so the trace stays readable.
std::string Show(const std::string& s) { return ::testing::PrintToString(s); }
}  // namespace

TEST(ExtractHtmlPart, TextAndTagModes)
{
    struct Case {
        std::string html, text, tags;
    };
    // Entities are decoded whatever their case, in both modes, with &amp; handled before &lt; and
    // &gt;. So "&amp;lt;" ends as "<" because it first becomes "&lt;", while "&amp;amp;" only
    // drops to "&amp;". &nbsp; becomes a blank.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"plain", "plain", ""},
        {"<p>Hi <b>there</b></p>", "Hi there", "<p><b></b></p>"},
        // A stray ">" does not hide the text after it.
        {"x>y<b>z</b>", "xyz", "<b></b>"},
        // Nested brackets count as one tag.
        {"a<b<c>d>e", "ae", "<bcd>"},
        // After a stray ">" the next "<" only brings the count back to 0.
        {"a><b>c", "abc", ""},
        {"text <unterminated tag", "text ", "<unterminated tag"},
        {"&amp;lt;b&amp;gt; &amp;amp;", "<b> &amp;", ""},
        {"<p>A&NBSP;&Amp;&QUOT;B&quot;&LT;</p>", "A &\"B\"<", "<p></p>"},
        {"<a title=\"&gt;\">", "", "<a title=\">\">"},
        {"a\0<b>\xff\xfe"s, "a\0\xff\xfe"s, "<b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.html));
        EXPECT_EQ(ExtractHtmlPart(c.html, hpText), c.text);
        // StripHtmlTags must give the same result as text mode for every case.
        EXPECT_EQ(StripHtmlTags(c.html), c.text);
        EXPECT_EQ(ExtractHtmlPart(c.html, hpTags), c.tags);
    }
}

TEST(LeftRightChars, Counts)
{
    struct Case {
        std::string text;
        int n;
        std::string left, right;
    };
    // A count beyond the length gives the whole string, and zero or negative counts down to
    // INT_MIN give empty. Zero bytes count as characters: 3 from "a\0b\0" gives "a\0b" from the
    // left and "\0b\0" from the right.
    const std::vector<Case> cases = {
        {"abcdef", 3, "abc", "def"},
        {"abcdef", 6, "abcdef", "abcdef"},
        {"abcdef", 8, "abcdef", "abcdef"},
        {"abcdef", 0, "", ""},
        {"abcdef", -1, "", ""},
        {"abcdef", INT_MIN, "", ""},
        {"", 4, "", ""},
        {"a\0b\0"s, 3, "a\0b"s, "\0b\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text) + " n=" + std::to_string(c.n));
        EXPECT_EQ(LeftChars(c.text, c.n), c.left);
        EXPECT_EQ(RightChars(c.text, c.n), c.right);
    }
}

TEST(SplitByChar, Pieces)
{
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> lines;
    };
    // A trailing delimiter adds no empty last piece, but a leading delimiter and an empty middle
    // piece do: "a,,b," gives a, "", b. An empty text gives no pieces and "," gives one empty
    // piece. Pieces are not trimmed, and bytes are split as bytes, so a zero byte or a UTF-8
    // sequence passes through.
    const std::vector<Case> cases = {
        {"a,,b,", ',', {"a", "", "b"}},
        {"", ',', {}},
        {",", ',', {""}},
        {",a", ',', {"", "a"}},
        {"a,b", ',', {"a", "b"}},
        {"no delimiter", ',', {"no delimiter"}},
        {" a , b ", ',', {" a ", " b "}},
        {"x\0y"s, '\0', {"x", "y"}},
        {"\xc3\xa9|\xff", '|', {"\xc3\xa9", "\xff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        // The list starts with entries so the test shows that the out-parameter form replaces its
        // content instead of appending to it.
        std::vector<std::string> list = {"stale", "lines"};
        SplitByChar(c.text, c.delimiter, list);
        EXPECT_EQ(list, c.lines);
        EXPECT_EQ(SplitByChar(c.text, c.delimiter), c.lines);
    }
}

TEST(RemoveHeadSections, Cases)
{
    struct Case {
        std::string page, expected;
    };
    // Each "<head" up to the next "</head>" is cut, markers included; the exact-case match also
    // hits "<header". In the last case, cutting "<head>x</head>" from
    // "<he<head>x</head>ad>y</head>z" leaves "<head>y</head>z", which is cut again to "z".
    const std::vector<Case> cases = {
        {"", ""},
        {"<html><head><title>t</title></head><body>x</body></html>", "<html><body>x</body></html>"},
        {"a<head>1</head>b<head>2</head>c", "abc"},
        // Markers are matched in exact case.
        {"<HEAD>x</HEAD>y", "<HEAD>x</HEAD>y"},
        // A "<header" counts as a start, with or without a real head before it.
        {"<header>a</head>b", "b"},
        {"<head>x</head><header>nav</header>", "<header>nav</header>"},
        // No closing marker after the start: the rest is kept as it is.
        {"<head><title>x</title></HEAD><body>", "<head><title>x</title></HEAD><body>"},
        {"</head>body<head>", "</head>body<head>"},
        {"<head", "<head"},
        // A cut that joins into a new "<head" is removed as well.
        {"<he<head>x</head>ad>y</head>z", "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.page));
        std::string page = c.page;
        RemoveHeadSections(page);
        EXPECT_EQ(page, c.expected);
    }
}

TEST(RemoveHeadSections, ManySectionsInALargePage)
{
    std::string page;
    // 200000 sections of 22 bytes make a page of about 4.4 MB, so a removal whose cost grows with
    // each section would show as a slow test. The final "<header" has no closing marker and must
    // be kept.
    for (int i = 0; i < 200000; ++i)
        page += "k<head><meta x></head>";
    page += "<header>end";
    RemoveHeadSections(page);
    EXPECT_EQ(page, std::string(200000, 'k') + "<header>end");
}

TEST(ExtractNextTag, CutsOneTag)
{
    struct Case {
        std::string source, start, end;
        bool found;
        std::string tag, rest;
    };
    // The start delimiter is matched in any case. On success, tag runs from the start delimiter
    // through the end delimiter, which is searched for from the start delimiter on, and source
    // keeps only what follows. On failure, tag is cleared and source is emptied. An empty end
    // delimiter, or a missing one, makes the tag run to the end.
    const std::vector<Case> cases = {
        {"xx<meta a>yy<meta b>", "<meta ", ">", true, "<meta a>", "yy<meta b>"},
        {"<META Name=x>rest", "<meta ", ">", true, "<META Name=x>", "rest"},
        {"<title>T</TITLE>after", "<title>", "</title>", true, "<title>T</TITLE>", "after"},
        // The end delimiter is looked for from the start delimiter on.
        {"<td>x</td>", "<td>", ">", true, "<td>", "x</td>"},
        {"no tags here", "<meta ", ">", false, "", ""},
        {"", "<meta ", ">", false, "", ""},
        {"<meta a>", "", ">", false, "", ""},
        // Without an end delimiter the tag runs to the end.
        {"ab<meta name=x", "<meta ", ">", true, "<meta name=x", ""},
        {"ab<title>x", "<title>", "</title>", true, "<title>x", ""},
        {"ab<meta x>", "<meta ", "", true, "<meta x>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.source) + " " + c.start + " .. " + c.end);
        // tag starts non-empty so a failing call must be seen to clear it.
        std::string source = c.source, tag = "stale";
        EXPECT_EQ(ExtractNextTag(source, tag, c.start, c.end), c.found);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(source, c.rest);
    }
}

TEST(ExtractNextTag, CallerLoopsAlwaysEnd)
{
    struct Case {
        std::string page, start, end;
        std::vector<std::string> tags;
    };
    // "<meta <meta <meta >" is one tag because the end is searched for after the first opener. In
    // the last case the zero byte is skipped as text before the second "<>".
    const std::vector<Case> cases = {
        {"<meta a><meta b>x<meta c", "<meta ", ">", {"<meta a>", "<meta b>", "<meta c"}},
        {"<meta <meta <meta >", "<meta ", ">", {"<meta <meta <meta >"}},
        {"<title>a<title>b", "<title>", "</title>", {"<title>a<title>b"}},
        {"<<<<", "<", ">", {"<<<<"}},
        {"<>\0<>"s, "<", ">", {"<>", "<>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.page));
        std::string source = c.page, tag;
        std::vector<std::string> tags;
        // One more than the length, so the first successful call always counts as progress. Each
        // later success must shrink source, which is what lets a caller's while loop end.
        size_t before = source.size() + 1;
        while (ExtractNextTag(source, tag, c.start, c.end)) {
            ASSERT_LT(source.size(), before) << "no progress";
            before = source.size();
            tags.push_back(tag);
        }
        EXPECT_EQ(tags, c.tags);
        // Every loop ends with source empty, because the failing call clears it.
        EXPECT_TRUE(source.empty());
    }
}

TEST(TextBetween, Cases)
{
    struct Case {
        std::string text, start, end, expected;
    };
    // Both delimiters are matched in any case, the end must come after the start, and the result
    // is trimmed of blanks. An empty delimiter gives empty. Only the first pair counts: "[a][b]"
    // gives "a".
    const std::vector<Case> cases = {
        {"<a HREF=\"x.htm\" class=k>", "href=\"", "\" class", "x.htm"},
        {"<a src=\"x.htm\" class=k>", "href=\"", "\" class", ""},
        {"<a href=\"x.htm\">", "href=\"", "\" class", ""},
        {"<TD>  Val </Td>", "<td>", "</td>", "Val"},
        {"[]", "[", "]", ""},
        {"[   ]", "[", "]", ""},
        // Only an end delimiter after the start one counts.
        {"]x[", "[", "]", ""},
        {"]x[y]", "[", "]", "y"},
        {"[a][b]", "[", "]", "a"},
        {"[a]", "", "]", ""},
        {"[a]", "[", "", ""},
        {"k=\xc3\xa9\0v;"s, "k=", ";", "\xc3\xa9\0v"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text) + " " + c.start + " .. " + c.end);
        EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected);
    }
}

TEST(TextAfterUntil, Cases)
{
    struct Case {
        std::string text, first, second, expected;
    };
    // The first delimiter is matched in any case and the result is trimmed. A missing delimiter or
    // an empty one gives empty. "a:b:c" with ":" twice gives "b", so the second search starts
    // after the first match.
    const std::vector<Case> cases = {
        {"<meta name=\"description\" content=\" Hello \">", "content=\"", "\"", "Hello"},
        {"<meta NAME=\"x\" CONTENT=\"v\">", "content=\"", "\"", "v"},
        {"<meta content=\"unterminated>", "content=\"", "\"", ""},
        // A missing first delimiter gives nothing, whatever follows.
        {"<meta name=\"x\" value=\"y\">", "content=\"", "\"", ""},
        {"abc\"", "", "\"", ""},
        {"content=\"x\"", "content=\"", "", ""},
        {"content=\"\"", "content=\"", "\"", ""},
        {"a:b:c", ":", ":", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text) + " " + c.first + " .. " + c.second);
        EXPECT_EQ(TextAfterUntil(c.text, c.first, c.second), c.expected);
    }
}

TEST(MetaTags, DescriptionAndKeywords)
{
    struct Case {
        std::string page, description, keywords;
    };
    // The description falls back to "No description" when it is missing or blank; the keywords
    // fall back to empty. A tag is chosen by its word appearing anywhere in it, in any case, so a
    // keywords tag whose content mentions "description" answers both. Only the first such tag is
    // read.
    const std::vector<Case> cases = {
        {"<html><body>no meta</body></html>", "No description", ""},
        {"", "No description", ""},
        // The word may stand anywhere in the tag, value included.
        {"<meta name=\"keywords\" content=\"seo, description\">", "seo, description", "seo, description"},
        {"<META NAME=\"Description\" CONTENT=\" Best tools \">", "Best tools", ""},
        {"<meta name=\"description\" content=\"D\"><meta name=\"keywords\" content=\"K\">", "D", "K"},
        // The first tag that mentions the word decides, even without content.
        {"<meta name=\"description\"><meta name=\"description\" content=\"late\">", "No description", ""},
        {"<meta name=\"description\" content=\"  \">", "No description", ""},
        // Only "<meta " with a blank opens a tag.
        {"<meta\tname=\"description\" content=\"tab\">", "No description", ""},
        // An unterminated tag runs to the end of the page.
        {"<meta name=\"description\" content=\"cut", "No description", ""},
        {"<meta name=\"description\" content=\"no close\"", "no close", ""},
        {"<meta charset=\"utf-8\"><meta name=\"keywords\" content=\"caf\xc3\xa9\">", "No description",
         "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.page));
        EXPECT_EQ(GetMetaDescription(c.page), c.description);
        EXPECT_EQ(GetMetaKeywords(c.page), c.keywords);
    }
}

TEST(MetaTags, LargeHostilePages)
{
    // Many tags before the one that counts.
    std::string page;
    // 200000 unrelated tags come before the match. In the second page the first opener has no ">"
    // and so spans the whole page, which holds no "description" anywhere. Both lookups must finish
    // with the stated answers.
    for (int i = 0; i < 200000; ++i)
        page += "<meta charset=\"x\">";
    page += "<meta name=\"description\" content=\"found\">";
    EXPECT_EQ(GetMetaDescription(page), "found");
    EXPECT_EQ(GetMetaKeywords(page), "");

    // Openers that never close.
    const std::string open = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i)
            s += "<meta ";
        return s;
    }();
    EXPECT_EQ(GetMetaDescription(open), "No description");
    EXPECT_EQ(GetMetaKeywords(open), "");
}

TEST(UrlDecodeHex, Cases)
{
    struct Case {
        std::string text, expected;
    };
    // Each code is replaced across the whole text in turn, lowest first. Only upper-case forms in
    // the range these cases decode, %20 to %7D, change; %7E, %1F, %7F and above, %00 and
    // lower-case %2f stay. "%2541" becomes "%41" when %25 is handled and then "A" when %41 comes
    // later. "%2520" stops at "%20" because %20 was already done.
    const std::vector<Case> cases = {
        {"a%20b%2Fc%2fd%7E", "a b/c%2fd%7E"},
        {"%2541", "A"},
        // Codes are decoded in increasing order: a lower one made later stays.
        {"%2520", "%20"},
        {"%251F", "%1F"},
        {"%20%7D", " }"},
        {"%1F%7F%80%E2%82%AC", "%1F%7F%80%E2%82%AC"},
        {"100%", "100%"},
        {"%", "%"},
        {"%2", "%2"},
        {"", ""},
        {"no escapes", "no escapes"},
        {"%00x"s, "%00x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        EXPECT_EQ(UrlDecodeHex(c.text), c.expected);
    }
}

TEST(DomainAndSiteRoot, Cases)
{
    struct Case {
        std::string url, domain, root;
    };
    const std::vector<Case> cases = {
        {"  HTTP://WWW.Example.com:8080/path", "Example.com:8080", "http://www.Example.com:8080"},
        {"example.com?q=1", "example.com?q=1", "example.com?q=1"},
        {"https://www.seo.net/", "seo.net", "https://www.seo.net"},
        {"https://shop.seo.net/a/b", "shop.seo.net", "https://shop.seo.net"},
        {"www.x.org", "x.org", "www.x.org"},
        {"wwwx.org/a", "wwwx.org", "wwwx.org"},
        {"ftp://x.org/a", "ftp:", "ftp:"},
        {"HTTPS://WWW.", "", "https://www."},
        {"", "", ""},
        {"https://http://www.a.b/c", "a.b", "https://http://www.a.b"},
        {"http://b\xc3\xbc" "cher.de/x", "b\xc3\xbc" "cher.de", "http://b\xc3\xbc" "cher.de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.url));
        EXPECT_EQ(GetDomainName(c.url), c.domain);
        EXPECT_EQ(GetSiteRoot(c.url), c.root);
    }
}

TEST(GetAnchorText, Cases)
{
    struct Case {
        std::string page, link, expected;
    };
    // The link is matched as written, so a different case fails; leaving off the trailing slash
    // still matches here. The text between the tag's ">" and the next "<" is entity-decoded and
    // trimmed.
    const std::string link = "<a href=\"http://example.com/\">X &amp; Co</a>";
    const std::vector<Case> cases = {
        {link, "http://example.com/", "X & Co"},
        {link, "http://example.com", "X & Co"},
        {link, "HTTP://EXAMPLE.COM/", ""},
        {link, "http://other.com/", ""},
        {link, "", ""},
        {link, "/", ""},
        {"<a href=\"http://a.com/x\">  first </a><a href=\"http://a.com/x\">second</a>", "http://a.com/x", "first"},
        // Only the text up to the next "<" counts.
        {"<a href=\"http://a.com/x\"><b>Bold</b> text</a>", "http://a.com/x", ""},
        {"<a href=\"http://a.com/x\"", "http://a.com/x", ""},
        {"<a href=\"http://a.com/x\">no end", "http://a.com/x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.page) + " / " + c.link);
        EXPECT_EQ(GetAnchorText(c.page, c.link), c.expected);
        // The batch form given one link must answer exactly as the single lookup does.
        EXPECT_EQ(GetAnchorTexts(c.page, {c.link}), std::vector<std::string>{c.expected});
    }
}

// The one-walk form answers exactly what one search per link answers: the
// first place of each link's text, also where it first stands inside a
// longer link or in plain text, for short, repeated and missing links.
TEST(GetAnchorText, AllLinksOfAPageAtOnceMatchOneByOne)
{
    // The page puts a link first in plain text and uses single quotes, entities, a short link that
    // also occurs inside other text, a mixed-case address and a zero byte inside anchor text.
    std::string page =
        "<p>see http://a.com/x.html2 here</p><a href=\"http://a.com/x.html\">Ex</a>"
        "<a href='http://b.org/'>B&amp;O</a><a href=\"www.c.net/\">C</a><a href=\"ab\">short</a>"
        "<a href=\"http://D.com/p.php\">caps</a>";
    const char withNul[] = "<a href=\"http://nul.com/n.htm\">n\0ul</a>";
    // sizeof minus 1 drops only the array's terminator, so the zero byte inside the text is
    // appended too.
    page.append(withNul, sizeof withNul - 1);
    std::vector<std::string> links = {"http://a.com/x.html", "http://b.org/", "http://b.org", "www.c.net/",
                                      "ab", "a", "", "/", "http://d.com/p.php", "http://D.com/p.php",
                                      "http://missing.com/", "http://a.com/x.html", "http://nul.com/n.htm",
                                      "http://a.com/x.html2 here</p>"};
    // A generated page of many links sharing long beginnings, some twice.
    for (int i = 0; i < 300; ++i) {
        // i % 200 repeats pages 0 to 99 a second time, and only the first 220 of the 300 links are
        // asked for. So some asked links appear twice and some links on the page are never asked
        // for.
        const std::string link = "http://www.site.example/dir/page" + std::to_string(i % 200) + ".html";
        page += "<a href=\"" + link + "\">Page " + std::to_string(i) + "</a>\n";
        if (i < 220)
            links.push_back(link);
    }
    page += "http://a.c";  // a beginning that runs off the end of the page
    links.push_back("http://a.com");
    std::vector<std::string> oneByOne;
    for (const auto& link : links)
        oneByOne.push_back(GetAnchorText(page, link));
    EXPECT_EQ(GetAnchorTexts(page, links), oneByOne);
    EXPECT_EQ(oneByOne[0], "");  // first found inside the longer link in the text
    EXPECT_EQ(oneByOne[1], "B&O");
    // An empty page still gives one answer per link.
    EXPECT_TRUE(GetAnchorTexts("", links).size() == links.size());
}
