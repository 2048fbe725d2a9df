// The keyword suggestions exchange against a loopback stand-in for the
// keyword-research service, and the competing-sites count reader.
#include "LoopbackHttpServer.h"
#include "SilentServer.h"
#include "uFindOvertureKeywords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Rows are read only after this exact opening tag. The parser test places rows before it, and
// those rows never reach the list.
const char* const kResultsStart = "<table cellspacing=\"1\" cellpadding=\"3\" width=\"400\" border=\"0\">";
// This tag closes the results region. A row that follows it, such as "after" in the parser test,
// is ignored even though it is well formed.
const char* const kResultsEnd = "<table cellpadding=10 width=300 style=\"border:1px solid #CCCCDD;\">";

// Builds a row in the service's layout: a link whose text is the phrase, then a right-aligned
// count cell. The parser lowercases the phrase and keeps the count text as written.
std::string Row(const std::string& keyword, const std::string& count)
{
    return "<tr><td><a href=\"#\" onclick=\"document.search_form.query.value = '" + keyword + "';return false;\">" + keyword
        + "</a></td><td align=right>" + count + "</td></tr>\n";
}

// A result page of the service with the given rows.
std::string ResultsPage(const std::string& rows)
{
    // Places a header row without a link and the given rows between the two markers. A footer
    // table follows the end marker, so a parser that ignored the end marker would read past it.
    return "<html><head><title>Keywords</title></head><body>\n" + std::string(kResultsStart) + "\n<tr><th>Keyword</th></tr>\n"
        + rows + "</table>\n" + kResultsEnd + "<tr><td>footer</td></tr></table></body></html>";
}

// Builds the form the client treats as a captcha: the prompt text, an optional image and the
// hidden id field that the next post must echo.
std::string CaptchaPage(const std::string& image, const std::string& id)
{
    std::string page = "<html><body><form name=\"search_form\"><table><tr><td>Please enter image code:</td>";
    // With an empty image the img element is left out. The client then asks for no code but still
    // keeps the id.
    if (!image.empty())
        page += "<td rowspan=\"2\"><img src=\"" + image + "\" style=\"border: 1px solid\"></td>";
    // The id is inserted verbatim, so tests can pass padded or non-numeric ids such as " 42 " or
    // "7&x=1".
    page += "</tr></table><input type=\"hidden\" name=\"id\" value=\"" + id + "\"></form></body></html>";
    return page;
}

// windowBits 15 + 16 gives a gzip stream, 15 a zlib ("deflate") one.
std::string Compress(const std::string& text, int windowBits)
{
    // Zero-initialising leaves zalloc, zfree and opaque null, which makes zlib use its default
    // allocator.
    z_stream z {};
    // Memory level 8 and the default strategy are zlib's usual settings. Only windowBits picks the
    // wrapper.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible output for this input, plus a margin. That lets the
    // single Z_FINISH call below finish the stream in one pass.
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // total_out is the count of bytes actually written, so the string is trimmed to the real
    // stream length.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Each test gets a fresh loopback server and a client aimed at its /search.html. The session's
// callbacks record messages, captcha image addresses and event-processing calls into members that
// the tests inspect.
class KeywordResearchTest : public ::testing::Test {
protected:
    // The client is built from server.Url in the initializer list. This works because server is
    // declared before client and is therefore constructed first.
    KeywordResearchTest() : client(server.Url("/search.html"))
    {
        // The silent-service test lowers the second value to 300 and expects "Read timed out" well
        // within five seconds.
        client.SetTimeouts(2000, 2000);
        // The session keeps pointers to client and formId. Both are fixture members, so they
        // outlive every search, and formId carries a captcha id from one search to the next.
        session.Client = &client;
        session.FormId = &formId;
        session.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        // Stands in for the user: it logs the absolute image address and returns typedCode as the
        // entered code.
        session.AskCaptchaCode = [this](const std::string& url) {
            imageUrls.push_back(url);
            return typedCode;
        };
        // The first test expects this counter to be at least 1, so the search must yield to the
        // event loop at least once.
        session.ProcessMessages = [this] { ++processed; };
    }

    // Runs one suggestions exchange into an empty vector, so each call returns only that search's
    // entries.
    std::vector<std::string> Search(const std::string& seed)
    {
        std::vector<std::string> list;
        FindKeywordSuggestions(session, seed, list);
        return list;
    }

    TLoopbackHttpServer server;
    TKeywordHttpClient client;
    TKeywordSession session;
    int formId = 0;
    std::string typedCode;
    std::vector<std::string> messages;
    std::vector<std::string> imageUrls;
    int processed = 0;
};

} // namespace

TEST_F(KeywordResearchTest, FirstSearchPostsTheFormWithBrowserHeadersAndReadsTheRows)
{
    server.On("/search.html", TLoopbackResponse::Ok(ResultsPage(Row("Red Shoes", "1,234") + Row("red shoe", "0"))));
    const auto list = Search("red shoes");

    // "Red Shoes" comes back lowercased and joined to its count by " --**-- ". The count "1,234"
    // keeps its separator.
    EXPECT_THAT(list, ElementsAre("red shoes --**-- 1,234", "</tr>"));
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_GE(processed, 1);
    ASSERT_EQ(server.RequestCount(), 1u);
    const TLoopbackRequest r = server.Requests()[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, "/search.html");
    // Fields go in the order query, submit, id. The space is not encoded, and id=0 is formId's
    // starting value.
    EXPECT_EQ(r.Body, "query=red shoes&submit=submit&id=0");
    const std::pair<const char*, std::string> headers[] = {
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Content-Length", std::to_string(r.Body.size())},
        {"Connection", "keep-alive"},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"Accept-Charset", "ISO-8859-1,utf-8;q=0.7,*;q=0.7"},
        {"Accept-Encoding", "gzip,deflate"},
        {"Accept-Language", "en-us,en;q=0.5"},
        {"Referer", server.Url("/search.html")},
        {"User-Agent", KeywordUserAgent},
    };
    for (const auto& [name, value] : headers)
        EXPECT_EQ(r.Header(name), value) << name;
    // The post must carry no Expect header, so the body goes out with the headers and no interim
    // reply is awaited.
    EXPECT_FALSE(r.HasHeader("Expect"));
}

TEST(KeywordFormBody, CharactersThatWouldBreakTheBodyAreEncoded)
{
    // Only &, =, + and % are escaped. Spaces and UTF-8 bytes pass through, so "100%" becomes
    // "100%25".
    const std::pair<std::string, std::string> cases[] = {
        {"red shoes", "red shoes"},
        {"a&b=c+d%e", "a%26b%3Dc%2Bd%25e"},
        {"100%", "100%25"},
        {"caf\xC3\xA9 & co", "caf\xC3\xA9 %26 co"},
        {"", ""},
    };
    for (const auto& [raw, encoded] : cases)
        EXPECT_EQ(EncodeFormValue(raw), encoded) << raw;
}

// On the first answer, the image path is resolved against the server base, the padded id " 42 " is
// stored as 42, and only the name=value part of the cookie is kept. The typed code "  x+Y=  " is
// trimmed to x+Y=, encoded as x%2BY%3D and sent first as security_code.
TEST_F(KeywordResearchTest, CaptchaIsAskedAndTheFormPostedAgainWithCodeCookieAndNewId)
{
    int call = 0;
    server.OnRequest("/search.html", [&](const TLoopbackRequest&) {
        if (++call == 1) {
            auto first = TLoopbackResponse::Ok(CaptchaPage("captcha/image.php?n=5", " 42 "));
            first.Headers.push_back({"Set-Cookie", "sid=abc123; Path=/"});
            return first;
        }
        return TLoopbackResponse::Ok(ResultsPage(Row("blue shoes", "77")));
    });
    typedCode = "  x+Y=  ";
    const auto list = Search("shoes & boots");

    EXPECT_THAT(list, ElementsAre("blue shoes --**-- 77"));
    EXPECT_THAT(imageUrls, ElementsAre(server.BaseUrl() + "/captcha/image.php?n=5"));
    EXPECT_EQ(formId, 42);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Body, "query=shoes %26 boots&submit=submit&id=0");
    EXPECT_FALSE(requests[0].HasHeader("Cookie"));
    EXPECT_EQ(requests[1].Body, "security_code=x%2BY%3D&query=shoes %26 boots&submit=submit&id=42");
    EXPECT_EQ(requests[1].Header("Cookie"), "sid=abc123");
    EXPECT_EQ(requests[1].Header("Content-Length"), std::to_string(requests[1].Body.size()));

    // The next search of the run carries the id and the cookie on.
    server.ClearRequests();
    // The id 42 and the cookie both survive into a separate later search, so they live in the
    // session and client rather than in one call.
    Search("boots");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Body, "query=boots&submit=submit&id=42");
    EXPECT_EQ(server.Requests()[0].Header("Cookie"), "sid=abc123");
}

// The id "7&x=1" is echoed encoded in the second post, but because it does not parse as a number
// formId keeps 3. A captcha answering the retry ends the search with nothing and asks no second
// time.
TEST_F(KeywordResearchTest, CaptchaIdThatIsNoNumberIsSentEncodedButNotKept)
{
    int call = 0;
    server.OnRequest("/search.html", [&](const TLoopbackRequest&) {
        return TLoopbackResponse::Ok(++call == 1 ? CaptchaPage("img.png", "7&x=1") : CaptchaPage("img.png", "8"));
    });
    formId = 3;
    const auto list = Search("shoes");

    EXPECT_THAT(list, IsEmpty());  // a second captcha gives nothing and asks no more
    EXPECT_EQ(imageUrls.size(), 1u);
    EXPECT_EQ(formId, 3);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // typedCode is empty here, so security_code is sent with no value.
    EXPECT_EQ(requests[1].Body, "security_code=&query=shoes&submit=submit&id=7%26x%3D1");
}

// No image means no question and no retry: exactly one request is made, yet the numeric id 99 is
// still stored.
TEST_F(KeywordResearchTest, CaptchaWithoutImageAsksNothingButKeepsTheId)
{
    server.On("/search.html", TLoopbackResponse::Ok(CaptchaPage("", "99")));
    EXPECT_THAT(Search("shoes"), IsEmpty());
    EXPECT_THAT(imageUrls, IsEmpty());
    EXPECT_EQ(formId, 99);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(KeywordResearchTest, CompressedAnswersAreDecoded)
{
    // windowBits 31 yields a gzip body and 15 a zlib body. Each case is labelled by its
    // Content-Encoding, and the count "5.000" must pass through unchanged.
    for (const auto& [encoding, windowBits] : {std::pair {"gzip", 15 + 16}, std::pair {"deflate", 15}}) {
        auto answer = TLoopbackResponse::Ok(Compress(ResultsPage(Row("green hats", "5.000")), windowBits));
        answer.Headers.push_back({"Content-Encoding", encoding});
        server.On("/search.html", answer);
        EXPECT_THAT(Search("hats"), ElementsAre("green hats --**-- 5.000")) << encoding;
    }
}

// A 302 is followed to the new path. The next search must again be a POST with the full body, not
// a replay of the GET used for the redirect.
TEST_F(KeywordResearchTest, RedirectIsFollowedWithinItsBound)
{
    server.Redirect("/search.html", "/moved.html", 302);
    server.On("/moved.html", TLoopbackResponse::Ok(ResultsPage(Row("socks", "12"))));
    EXPECT_THAT(Search("socks"), ElementsAre("socks --**-- 12"));
    EXPECT_THAT(messages, IsEmpty());
    // The handle that followed a redirect with a GET posts again next time.
    server.ClearRequests();
    Search("hats");
    ASSERT_GE(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Method, "POST");
    EXPECT_EQ(server.Requests()[0].Body, "query=hats&submit=submit&id=0");

    // Only web addresses, also as redirect targets.
    messages.clear();
    // A redirect to a file address fails the search with the POST error prefix. A client built
    // directly on a file address reports "Unsupported address:" followed by that address.
    server.Redirect("/search.html", "file:///etc/hostname", 302);
    EXPECT_THAT(Search("socks"), IsEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Error encountered during POST: "));
    TKeywordHttpClient local("file:///etc/hostname");
    session.Client = &local;
    messages.clear();
    EXPECT_THAT(Search("socks"), IsEmpty());
    EXPECT_THAT(messages, ElementsAre("Error encountered during POST: Unsupported address: file:///etc/hostname"));
    session.Client = &client;

    messages.clear();
    server.ClearRequests();
    server.RedirectLoop("/search.html", "/loop.html");
    EXPECT_THAT(Search("socks"), IsEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Error encountered during POST: "));
    // A redirect loop ends after the first request plus one request per allowed redirect. For
    // example, a bound of 5 gives 6 requests before the error.
    EXPECT_EQ(server.RequestCount(), 1u + static_cast<std::size_t>(KeywordMaxRedirects));
}

// Any non-success status is reported with its status line, and rows in its body, such as "hidden"
// in the 500 page, are not read. A refused connection must give a message with text after the
// prefix.
TEST_F(KeywordResearchTest, FailuresAreReportedAndAddNothing)
{
    server.On("/search.html", TLoopbackResponse::WithStatus(500, ResultsPage(Row("hidden", "3"))));
    EXPECT_THAT(Search("shoes"), IsEmpty());
    EXPECT_THAT(messages, ElementsAre("Error encountered during POST: HTTP/1.1 500 Internal Server Error"));

    messages.clear();
    server.On("/search.html", TLoopbackResponse::WithStatus(404, "gone"));
    EXPECT_THAT(Search("shoes"), IsEmpty());
    EXPECT_THAT(messages, ElementsAre("Error encountered during POST: HTTP/1.1 404 Not Found"));

    messages.clear();
    TKeywordHttpClient refused("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/search.html");
    session.Client = &refused;
    EXPECT_THAT(Search("shoes"), IsEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], StartsWith("Error encountered during POST: "));
    EXPECT_GT(messages[0].size(), std::string("Error encountered during POST: ").size());
}

// A delay before any reply and a stall after 40 body bytes must each end within five seconds with
// "Read timed out", although the server waits 20 seconds.
TEST_F(KeywordResearchTest, SilentServiceEndsWithATimeOut)
{
    client.SetTimeouts(2000, 300);
    struct TCase {
        const char* name;
        TLoopbackResponse response;
    };
    TLoopbackResponse beforeAnswer = TLoopbackResponse::Ok(ResultsPage(Row("late", "1")));
    beforeAnswer.DelayMs = 20000;
    TLoopbackResponse midBody = TLoopbackResponse::Ok(ResultsPage(Row("late", "1")));
    midBody.StallAtByte = 40;
    midBody.StallMs = 20000;
    for (const TCase& c : {TCase {"before the answer", beforeAnswer}, TCase {"in the body", midBody}}) {
        messages.clear();
        server.On("/search.html", c.response);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(Search("shoes"), IsEmpty()) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_THAT(messages, ElementsAre("Error encountered during POST: Read timed out")) << c.name;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
    }
}

TEST(KeywordAnswer, RowsAreReadOnlyInsideTheResultsTable)
{
    // The rows cover each case: one in head, one before the start marker, one after the end
    // marker, one with a bold tag and padded count, one without a count cell, one with an empty
    // phrase and one with a zero count.
    const std::string answer = "<html><head>" + Row("in head", "9") + "</head><body>" + Row("before", "4") + kResultsStart
        + Row("Mixed <b>Case</b> Words", " 12,345 ") + "<tr><td><a href=\"#\" onclick=\"document.search_form.query.value = 'x'\">"
        + "no count</a></td></tr>" + Row("", "5") + Row("zero", "0") + "</table>" + kResultsEnd + Row("after", "3")
        + "</table></body></html>";
    // The list starts with "kept" to show that parsing appends to the list and never clears it.
    std::vector<std::string> list {"kept"};
    ParseKeywordSuggestions(answer, list);
    // A row without its count cell still names a phrase, with no count.
    EXPECT_THAT(list, ElementsAre("kept", "mixed case words --**-- 12,345", "no count --**-- ", "</tr>", "</tr>"));

    list.clear();
    // An empty answer adds nothing.
    ParseKeywordSuggestions("", list);
    EXPECT_THAT(list, IsEmpty());
}

TEST(KeywordCaptchaPage, SevenLinesWithTheImageAtFixedSize)
{
    // The old line disappears, so BuildCaptchaPage replaces the whole vector with its seven lines.
    std::vector<std::string> page {"old line"};
    BuildCaptchaPage(page, "http://k.example.com/captcha/i.php?n=1");
    EXPECT_THAT(page,
                ElementsAre("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
                            "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
                            "<title>Analysis Report</title></head>",
                            "<BODY MARGINWIDTH=\"0\" MARGINHEIGHT=\"0\" LEFTMARGIN=\"0\" TOPMARGIN=\"0\">",
                            "<center><img style=\"border: none; vertical-align: bottom\" "
                            "src=\"http://k.example.com/captcha/i.php?n=1\" width=\"240\" height=\"80\" /></center>",
                            "</body>", "</html>"));
}

// The number is taken from the element with id resultCount, with tag case ignored. Inner tags,
// spaces and "," or "." separators are dropped, so "2.500" gives 2500. Text that is not a number,
// a value too large for int such as 99999999999, or a missing element each give -1.
TEST(YahooResultCount, CountsWithSeparatorsAndPagesWithout)
{
    const std::pair<std::string, int> cases[] = {
        {"<p>About <strong id=\"resultCount\">1,234,567</strong> results</p>", 1234567},
        {"<STRONG ID=\"resultCount\"><b>2.500</b></STRONG>", 2500},
        {"<strong id=\"resultCount\"> 0 </strong>", 0},
        {"<strong id=\"resultCount\">many</strong>", -1},
        {"<strong id=\"resultCount\">99999999999</strong>", -1},
        {"<strong id=\"other\">12</strong>", -1},
        {"", -1},
    };
    for (const auto& [page, count] : cases)
        EXPECT_EQ(ReadYahooResultCount(page), count) << page;

    TLoopbackHttpServer server;
    server.On("/search", TLoopbackResponse::Ok("<strong id=\"resultCount\">3,000</strong>"));
    // In the request, the space in the query is sent as %20 while & and = stay as they are. A page
    // without the count element gives -1.
    EXPECT_EQ(GetYahooResultCount(server.Url("/search?p=red shoes&toggle=1")), 3000);
    EXPECT_EQ(server.Requests().at(0).Query, "p=red%20shoes&toggle=1");
    server.On("/search", TLoopbackResponse::Ok("<p>nothing found</p>"));
    EXPECT_EQ(GetYahooResultCount(server.Url("/search?p=x")), -1);
}
