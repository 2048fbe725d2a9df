/*
 * Serves fixed result pages from a loopback HTTP server and runs each search-engine or backlink
 * parser on them, checking the lines the parsers append. Every line has the form site --**-- url
 * --**-- title, where the site and URL come out lowercased and the title loses its tags and
 * entities, e.g. "Add <b>URL</b>" becomes "Add URL" and "&amp;" becomes "&". The fixture's Parse
 * routes /results to one page, calls a parser with that URL and checks that the returned count
 * equals the list size. Further tests cover failed fetches, broken markup, splitting and building
 * result lines, and the per-engine search URL templates read from a temporary database.
 */
#include "LoopbackHttpServer.h"
#include "TempDatabase.h"
#include "uFindBacklinks.h"
#include "uFindSubmitForms.h"
#include "uSearchResults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {
using TParser = int (*)(const std::string&, std::vector<std::string>&);

class ResultParsersTest : public ::testing::Test {
protected:
    // The lines one parser makes of one page served from the loopback server.
    std::vector<std::string> Parse(TParser parser, const std::string& page, int* count = nullptr)
    {
        server.On("/results", TLoopbackResponse::Ok(page));
        std::vector<std::string> lines;
        int n = parser(server.Url("/results?q=x"), lines);
        if (count)
            *count = n;
        // This holds only because the list starts empty here; a parser returns the number of lines
        // it added, not the list's total size.
        EXPECT_EQ(n, static_cast<int>(lines.size()));
        return lines;
    }

    TLoopbackHttpServer server;
};

// The head holds an h3 of class r before the body, and every case expects exactly one line, so
// parsers must skip matches that come before <body>.
const char* const kHead = "<html><head><title>r</title><h3 class=\"r\">in the head</h3></head><body>";
}

TEST_F(ResultParsersTest, EachEngineLayoutGivesSiteUrlAndTitle)
{
    struct TCase {
        const char* name;
        TParser parser;
        std::string block;
        std::string line;
    };
    // Worked examples: in the div h3 case the link is a redirect whose target follows "**" and is
    // percent-decoded (%3a becomes :). In the plain info-cell case, "http:" is put in front
    // without slashes, giving "http:example.net". Attributes after href, and a blank before the
    // closing >, do not reach the URL or the title.
    const TCase cases[] = {
        {"h3 class", ParseResultsH3Class,
         "<h3 class=\"r\"><a href=\"http://Www.Example.com/Add.html\" class=l>Add <b>URL</b></a></h3>",
         "http://www.example.com --**-- http://www.example.com/add.html --**-- Add URL"},
        {"div h3", ParseResultsDivH3,
         "<div><h3><a href=\"http://r.search/x/**http%3a//example.org/submit.php\" data-x=1>Submit &amp; win</a>"
         "</h3></div>",
         "http://example.org --**-- http://example.org/submit.php --**-- Submit & win"},
        {"h3 anchor, 15 s", ParseResultsH3Anchor15,
         "<h3><a href=\"http://Links.Example.net/add-url.php\" onmousedown=\"return t(this)\">Add your site</a></h3>",
         "http://links.example.net --**-- http://links.example.net/add-url.php --**-- Add your site"},
        {"h3 anchor, 10 s", ParseResultsH3Anchor10,
         "<h3><a href=\"http://partner.example.org/links.html\" onmousedown=\"x()\">Partner</a></h3>",
         "http://partner.example.org --**-- http://partner.example.org/links.html --**-- Partner"},
        {"info cell, escaped link", ParseBacklinksTdInfo,
         "<td class=\"info\"><a href=\"/r/**http%3a//back.example.com/page.htm\" title=\"t\">Back page</a></td>",
         "http://back.example.com --**-- http://back.example.com/page.htm --**-- Back page"},
        {"info cell, plain link", ParseBacklinksTdInfo,
         "<td class=\"info\"><a href=\"example.net/links.htm\">Links</a></td>",
         "http:example.net --**-- http:example.net/links.htm --**-- Links"},
        {"info cell, blank before >", ParseBacklinksTdInfo,
         "<td class=\"info\"><a href=\"http://a.example.com/x.html\" >X</a></td>",
         "http://a.example.com --**-- http://a.example.com/x.html --**-- X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        EXPECT_THAT(Parse(c.parser, kHead + c.block + "</body></html>", &count), ElementsAre(c.line));
    }
}

// The list already holds one line, so the parser appends after it and returns 10, not 11.
TEST_F(ResultParsersTest, ATenResultPageAppendsTenLinesAfterThoseInTheList)
{
    std::string page = kHead;
    for (int i = 0; i < 10; ++i)
        page += "<h3 class=\"r\"><a href=\"http://site" + std::to_string(i) + ".example.com/\" class=l>Site " +
                std::to_string(i) + "</a></h3><p>snippet</p>";
    server.On("/results", TLoopbackResponse::Ok(page + "</body></html>"));
    std::vector<std::string> lines{"earlier line"};
    EXPECT_EQ(ParseResultsH3Class(server.Url("/results"), lines), 10);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_EQ(lines[10], "http://site9.example.com --**-- http://site9.example.com/ --**-- Site 9");
}

// Every parser must return 0 and add nothing for a page with no result blocks, a 404 page, a
// refused connection and an empty URL; the shared list stays empty across all of these calls.
TEST_F(ResultParsersTest, NoPageOrNoBlocksGivesNoLine)
{
    std::vector<std::string> lines;
    server.On("/empty", TLoopbackResponse::Ok("<html><body>No results found.</body></html>"));
    server.On("/gone", TLoopbackResponse::WithStatus(404, "<html><body>Not here</body></html>"));
    for (TParser parser : {ParseResultsH3Class, ParseResultsDivH3, ParseResultsH3Anchor10, ParseResultsH3Anchor15,
                           ParseBacklinksTdInfo}) {
        EXPECT_EQ(parser(server.Url("/empty"), lines), 0);
        EXPECT_EQ(parser(server.Url("/gone"), lines), 0);
        // Port 1 on the loopback address is expected to refuse the connection, so the fetch itself
        // fails.
        EXPECT_EQ(parser("http://127.0.0.1:1/refused", lines), 0);
        EXPECT_EQ(parser("", lines), 0);
    }
    EXPECT_TRUE(lines.empty());
}

// Parsing stops at the first info cell that has no link, so the valid "Two" cell after it is never
// read.
TEST_F(ResultParsersTest, AnInfoCellWithoutALinkEndsThePage)
{
    int count = -1;
    auto lines = Parse(ParseBacklinksTdInfo,
                       std::string(kHead) + "<td class=\"info\"><a href=\"http://a.org/1.html\">One</a></td>" +
                           "<td class=\"info\">no link here</a></td>" +
                           "<td class=\"info\"><a href=\"http://b.org/2.html\">Two</a></td></body></html>",
                       &count);
    EXPECT_THAT(lines, ElementsAre("http://a.org --**-- http://a.org/1.html --**-- One"));
}

// The page is only opening tags and an unterminated href; the test passes as long as each parser
// returns, whatever lines it produced.
TEST_F(ResultParsersTest, UnterminatedBlocksStillEnd)
{
    for (TParser parser : {ParseResultsH3Class, ParseResultsDivH3, ParseResultsH3Anchor10, ParseBacklinksTdInfo}) {
        std::vector<std::string> lines;
        server.On("/results", TLoopbackResponse::Ok("<h3 class=\"r\"><div><h3><h3><a href=\"<td class=\"info\">"
                                                    "<a href=\"http://x.org/"));
        parser(server.Url("/results"), lines);  // ends, whatever it finds
    }
}

TEST(SearchResultLines, ReadAsTheirReadersDo)
{
    struct TCase {
        const char* line;
        bool used;
        const char* site;
        const char* url;
        const char* title;
    };
    const TCase cases[] = {
        {"http://a.org --**-- http://a.org/x.html --**-- A title", true, "http://a.org ", "http://a.org/x.html ",
         "A title"},
        {"http://a.org --**-- http://a.org/ --**-- Title --**-- with separator", true, "http://a.org ",
         "http://a.org/ ", "Title --**-- with separator"},
        {"no separator here", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string site, url, title;
        ASSERT_EQ(ReadResultLine(c.line, site, url, title), c.used);
        if (c.used) {
            EXPECT_EQ(site, c.site);
            EXPECT_EQ(url, c.url);
            EXPECT_EQ(title, c.title);
        }
    }
    // The whole URL is lowercased, path included, and the site is just the scheme and host.
    EXPECT_EQ(MakeResultLine("http://Www.Example.com/Add.html", "Add URL"),
              "http://www.example.com --**-- http://www.example.com/add.html --**-- Add URL");
}

// For google, yahoo and msn the forms URL must hold all four placeholders and the backlinks URL
// must hold MY_URL; overture has no backlinks URL, and an unknown engine gives an empty string.
TEST(SearchUrlTemplates, ComeFromTheShippedEngineRows)
{
    TTempDatabase db;
    for (const char* engine : {"google", "yahoo", "msn"}) {
        SCOPED_TRACE(engine);
        std::string forms = GetFormsSearchUrl(engine);
        for (const char* mark : {"MY_SEARCH_TYPE", "MY_SEARCH_TERM", "MY_START_NUM", "MY_NUM_PER_PAGE"})
            EXPECT_NE(forms.find(mark), std::string::npos) << mark;
        EXPECT_NE(GetBacklinksSearchUrl(engine).find("MY_URL"), std::string::npos);
    }
    EXPECT_EQ(GetBacklinksSearchUrl("overture"), "");
    EXPECT_EQ(GetFormsSearchUrl("nosuchengine"), "");
    // The setting is located without regard to case; the engine name is filtered exactly.
    EXPECT_EQ(GetEngineSetting("google", "FORMS_URL"), GetFormsSearchUrl("google"));
    EXPECT_EQ(GetEngineSetting("Google", "forms_url"), "");
}
