#include "uLinkExtract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {
std::vector<std::string> Links(const std::string& page, const std::string& own = "abcd1234zxcv")
{
    std::vector<std::string> list;
    ExtractExternalLinks(page, own, list);
    return list;
}
}

TEST(ExtractExternalLinks, KeepsPagesAndFoldersOnly)
{
    struct TCase {
        const char* page;
        std::vector<std::string> links;
    };
    const TCase cases[] = {
        // The extension test counts case; a query or fragment ends the link.
        {"<a href=\"http://Example.org/Links.HTML\">x</a>", {}},
        {"<a href=\"http://example.org/a.html?id=3\">x</a>", {"http://example.org/a.html"}},
        {"http://example.org/a.php#top", {"http://example.org/a.php"}},
        // A bare host becomes a folder.
        {"see https://www.example.net for more", {"https://www.example.net/"}},
        {"http://example.net/dir/", {"http://example.net/dir/"}},
        {"http://example.net/dir", {}},
        {"<img src=\"http://example.net/logo.png\">", {}},
        // Without a scheme the link is taken as written.
        {"visit www.example.com/page.html today", {"www.example.com/page.html"}},
        {"visit www.example.com today", {"www.example.com/"}},
        // The dot belongs to the path characters.
        {"see http://example.org/a.html.", {"http://example.org/a.html."}},
        // Scheme and host in any case; a port stays with the host.
        {"HTTP://WWW.EXAMPLE.COM:8080/x.asp", {"HTTP://WWW.EXAMPLE.COM:8080/x.asp"}},
        // One label is no host.
        {"http://localhost/a.html", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(Links(c.page), c.links);
    }
}

TEST(ExtractExternalLinks, LeavesOutTheOwnDomainUnderAnyHostPrefix)
{
    const std::string page =
        "<a href=\"http://example.com/a.html\">a</a> <a href=\"http://blog.example.com/\">b</a>"
        "<a href=\"http://www.example.com/c.htm\">c</a> <a href=\"http://other.org/d.html\">d</a>";
    EXPECT_THAT(Links(page, "http://www.example.com/links.htm"), ElementsAre("http://other.org/d.html"));
    // An own URL without a domain leaves nothing out.
    EXPECT_EQ(Links(page, "").size(), 4u);
}

TEST(ExtractExternalLinks, AppendsEachLinkOnceIgnoringCaseInOrderOfFirstAppearance)
{
    std::vector<std::string> list{"http://b.org/x.html", "kept entry"};
    ExtractExternalLinks("http://a.org/1.html http://B.ORG/x.html http://a.org/1.html http://A.org/1.html "
                         "http://c.org/ http://a.org/2.html",
                         "abcd1234zxcv", list);
    EXPECT_THAT(list, ElementsAre("http://b.org/x.html", "kept entry", "http://a.org/1.html", "http://c.org/",
                                  "http://a.org/2.html"));
}

TEST(ExtractExternalLinks, CountsAllAndExternalLinks)
{
    const std::string page = "<a href=\"http://mysite.com/index.html\">home</a>"
                             "<a href=\"http://partner.org/links.php\">p</a>"
                             "<a href=\"http://friend.net/\">f</a>";
    EXPECT_EQ(CountAllLinks(page), 3);
    EXPECT_EQ(CountExternalLinks(page, "http://www.mysite.com/"), 2);
    EXPECT_EQ(CountAllLinks("no links here"), 0);
}

TEST(ExtractExternalLinks, SurvivesHostilePages)
{
    // Bytes that are not UTF-8 around a link must not stop the scan; such a
    // byte ends a path like any other character outside the pattern.
    std::string latin1 = "caf\xe9 \xff\xfe http://example.org/caf\xe9.html and http://example.org/ok.html \x80";
    EXPECT_THAT(Links(latin1), ElementsAre("http://example.org/ok.html"));

    // A long run of slashes recurses deeply in the pattern: the links around it still come out.
    std::string slashes = "http://before.org/a.html " + std::string("http://x.org") + std::string(20000, '/') +
                          " http://after.org/b.html";
    auto links = Links(slashes);
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(links.front(), "http://before.org/a.html");
    EXPECT_EQ(links.back(), "http://after.org/b.html");

    // A run long enough to exhaust the matcher's stack (a limit, not a
    // no-match): the stretch is stepped over and the links after it, also
    // after a link start that fails fast, are still found.
    for (const char* start : {"http://x.org", "www.x.org", "HTTPS://x.org:80"}) {
        SCOPED_TRACE(start);
        std::string huge = "http://before.org/a.html http://nodot " + std::string(start) +
                           std::string(2000000, '/') + " http://after.org/b.html www.last.org/c.htm";
        auto found = Links(huge);
        ASSERT_GE(found.size(), 3u);
        EXPECT_EQ(found.front(), "http://before.org/a.html");
        EXPECT_EQ(found[found.size() - 2], "http://after.org/b.html");
        EXPECT_EQ(found.back(), "www.last.org/c.htm");
    }

    // NUL bytes are part of the text, not its end.
    std::string withNul = std::string("http://a.org/1.html") + '\0' + "http://b.org/2.html";
    EXPECT_THAT(Links(withNul), ElementsAre("http://a.org/1.html", "http://b.org/2.html"));
}

TEST(ExtractExternalLinks, ManyLinksOnABigPage)
{
    std::string page;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; ++i) {
        std::string link = "http://site" + std::to_string(i) + ".example.org/page.html";
        page += "<li><a href=\"" + link + "\">Site " + std::to_string(i) + "</a></li>\n";
        expected.push_back(link);
    }
    page += page;  // every link twice
    EXPECT_THAT(Links(page), ElementsAreArray(expected));
}
