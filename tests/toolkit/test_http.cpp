/*
 * Tests the HTTP helpers against a local loopback server. It covers bodies under every status and
 * framing, block-wise reading with its zero-byte rule, redirects and refused schemes, the receive
 * time-out, early closes, the body cap, URL encoding on the wire, request headers, concurrent
 * downloads, proxying through http_proxy, host lookup and handing addresses to the desktop opener.
 * A global environment calls InitHttp once before any test. Each HttpGetTest gets its own server,
 * whose routes are set before the request and whose recorded requests are inspected afterwards.
 * The last tests check the loopback server itself through a raw socket client.
 */
#include "uHttp.h"

#include "LoopbackHttpServer.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The library is set up before any test starts a thread. (The test main has
// already removed the proxies of the machine the tests run on.)
class THttpEnvironment : public testing::Environment {
public:
    // Runs once, before the first test, through the registration below.
    void SetUp() override { InitHttp(); }
};
// Registered during static initialisation; gtest takes ownership of the environment object.
[[maybe_unused]] testing::Environment* const g_httpEnvironment =
    testing::AddGlobalTestEnvironment(new THttpEnvironment);

// Sets an environment variable for the length of a scope.
class TScopedEnv {
public:
    // Keeps the earlier value if there was one, so the destructor can tell an unset variable from
    // an empty one and put back exactly what was there.
    TScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Holds the caller's pointer, so the name must outlive this object; every use here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Printable bytes without a zero, varied so that a misplaced slice shows.
std::string Pattern(std::size_t size, char salt = 0)
{
    // sizeof minus 1 leaves out the terminating zero, so a zero byte can never be picked.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = alphabet[(i * 7 + i / 61 + static_cast<unsigned char>(salt)) % (sizeof alphabet - 1)];
    return s;
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t ClosedPort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back before
    // the socket is closed without ever listening.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class HttpGetTest : public testing::Test {
protected:
    // A fresh server for each test, so routes and recorded requests never carry over between
    // tests.
    TLoopbackHttpServer server;
};

// ---------------------------------------------------------------------------
// Bodies

TEST_F(HttpGetTest, ReturnsTheBodyWhateverTheStatusAndFraming)
{
    // These helpers change only the framing of an otherwise plain 200 response.
    auto chunked = [](std::string body, std::size_t chunk) {
        auto r = TLoopbackResponse::Ok(std::move(body));
        r.Chunked = true;
        r.ChunkBytes = chunk;
        return r;
    };
    auto closeDelimited = [](std::string body) {
        auto r = TLoopbackResponse::Ok(std::move(body));
        r.CloseDelimited = true;
        return r;
    };
    struct TCase {
        const char* Name;
        TLoopbackResponse Response;
        std::string Expected;
    };
    // Error statuses still return their body. 1025 and 1026 bytes sit at and just past the block
    // size the reader uses.
    const std::vector<TCase> cases = {
        {"200 page", TLoopbackResponse::Ok("<html>hello</html>"), "<html>hello</html>"},
        {"404 page comes back as its body", TLoopbackResponse::WithStatus(404, "<h1>Gone</h1>"), "<h1>Gone</h1>"},
        {"500 page", TLoopbackResponse::WithStatus(500, "server broke"), "server broke"},
        {"empty page", TLoopbackResponse::Ok(""), ""},
        {"exactly one block", TLoopbackResponse::Ok(Pattern(1025)), Pattern(1025)},
        {"one byte past a block", TLoopbackResponse::Ok(Pattern(1026)), Pattern(1026)},
        {"bytes 0x80 and above kept", TLoopbackResponse::Ok("caf\xC3\xA9 \xFF\xFE\x80"), "caf\xC3\xA9 \xFF\xFE\x80"},
        {"chunked", chunked(Pattern(5000), 333), Pattern(5000)},
        {"ended by closing", closeDelimited(Pattern(3000)), Pattern(3000)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const std::string path = "/body" + std::to_string(i);
        server.On(path, cases[i].Response);
        EXPECT_EQ(HttpGet(server.Url(path)), cases[i].Expected);
        long status = -1;
        bool complete = false;
        EXPECT_EQ(HttpGetStatus(server.Url(path), 0, status, &complete), cases[i].Expected);
        EXPECT_EQ(status, cases[i].Response.Status);
        EXPECT_TRUE(complete);
    }
    long status = -1;
    bool complete = false;
    server.On("/moved", TLoopbackResponse::Redirect("/body1"));
    // /moved leads to /body1, the 404 case, so the status reported is that of the final response.
    EXPECT_EQ(HttpGetStatus(server.Url("/moved"), 0, status, &complete), "<h1>Gone</h1>");
    EXPECT_EQ(status, 404) << "the status of the last response";
    EXPECT_TRUE(complete);
    // Nothing answers on loopback port 1, so there is no status (0) and the answer is not
    // complete.
    EXPECT_EQ(HttpGetStatus("http://127.0.0.1:1/none", 0, status, &complete), "");
    EXPECT_EQ(status, 0) << "no response at all";
    EXPECT_FALSE(complete);

    // What arrived of a cut body still comes back, but not as a whole answer.
    TLoopbackResponse cut = TLoopbackResponse::Ok(Pattern(3000));
    cut.CloseAtByte = 1000;
    server.On("/cut", cut);
    // Set to true first so the call must be seen to clear it.
    complete = true;
    EXPECT_EQ(HttpGetStatus(server.Url("/cut"), 0, status, &complete), Pattern(1000));
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(complete);
}

// The stream is read in fixed 1025-byte blocks, each kept up to its first
// zero byte, however the bytes are split on the way.
TEST_F(HttpGetTest, ZeroByteDropsTheRestOfItsBlockOnly)
{
    // With B = 1025, the body of 3B+100 = 3175 bytes fills blocks 0-1024, 1025-2049 and 2050-3074,
    // plus a partial block 3075-3174.
    const std::size_t B = 1025;
    const std::string base = Pattern(3 * B + 100); // three whole blocks and a partial one
    auto withZeros = [&](std::vector<std::size_t> at) {
        std::string s = base;
        for (auto p : at)
            s[p] = '\0';
        return s;
    };
    auto sub = [&](std::size_t from, std::size_t to) { return base.substr(from, to - from); };
    struct TCase {
        const char* Name;
        std::string Body;
        std::string Expected;
    };
    // A zero at 10 keeps bytes 0-9, drops 10-1024 and resumes whole at B. A zero at 2B-1 costs
    // only that last byte of its block. A second zero in the same block changes nothing more.
    const std::vector<TCase> cases = {
        {"zero early in the first block", withZeros({10}), sub(0, 10) + sub(B, 3 * B + 100)},
        {"zero opens the second block", withZeros({B}), sub(0, B) + sub(2 * B, 3 * B + 100)},
        {"zero is the last byte of a block", withZeros({2 * B - 1}), sub(0, 2 * B - 1) + sub(2 * B, 3 * B + 100)},
        {"two zeros in one block", withZeros({B + 5, B + 500}), sub(0, B + 5) + sub(2 * B, 3 * B + 100)},
        {"zero in the partial last block", withZeros({3 * B + 50}), sub(0, 3 * B + 50)},
        {"every block opens with a zero", withZeros({0, B, 2 * B, 3 * B}), ""},
    };
    struct TShape {
        const char* Name;
        std::function<void(TLoopbackResponse&)> Apply;
    };
    // Each body also goes out in chunks of 7 and 1028 bytes and in paused pieces of 300 bytes. So
    // block edges must come from counting bytes, not from how the reads happen to split.
    const std::vector<TShape> shapes = {
        {"one piece", [](TLoopbackResponse&) {}},
        {"chunks of 7", [](TLoopbackResponse& r) { r.Chunked = true; r.ChunkBytes = 7; }},
        {"chunks of 1028", [](TLoopbackResponse& r) { r.Chunked = true; r.ChunkBytes = 1028; }},
        {"pieces of 300 with pauses", [](TLoopbackResponse& r) { r.PieceBytes = 300; r.PieceIntervalMs = 2; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& shape : shapes) {
            SCOPED_TRACE(shape.Name);
            auto response = TLoopbackResponse::Ok(c.Body);
            shape.Apply(response);
            // A separate path for each pair keeps every response apart from the others registered
            // on the same server.
            const std::string path = "/zero" + std::to_string(n++);
            server.On(path, response);
            EXPECT_EQ(HttpGet(server.Url(path)), c.Expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Redirects, refused connections and addresses that are not web pages

TEST_F(HttpGetTest, FollowsRedirectsUpToTheLimit)
{
    // A real local file, so following the /to-file redirect would return its content instead of
    // empty.
    TTempFolder folder;
    const std::string secret = folder.Path() + "/secret.txt";
    std::ofstream(secret) << "local file content";

    server.On("/target", TLoopbackResponse::Ok("target page"));
    server.Redirect("/relative", "/target");
    server.Redirect("/absolute", server.Url("/target"), 301);
    server.Redirect("/temporary", "/target", 307);
    // /hop1 to /hop5 each lead to the next and /hop6 leads to /target. Starting at /hop2 takes
    // five redirects; starting at /hop1 takes six.
    for (int i = 1; i <= 6; ++i)
        server.Redirect("/hop" + std::to_string(i), i == 6 ? "/target" : "/hop" + std::to_string(i + 1));
    server.RedirectLoop("/ping", "/pong");
    server.Redirect("/self", "/self");
    server.Redirect("/to-file", "file://" + secret);
    // The ftp redirect names this same server and port, so only refusing the scheme keeps it from
    // reaching the target page.
    server.Redirect("/to-ftp", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/target");

    struct TCase {
        const char* Path;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {"/relative", "target page"},
        {"/absolute", "target page"},
        {"/temporary", "target page"},
        {"/hop2", "target page"}, // five redirects: the most allowed
        {"/hop1", ""},            // six
        {"/ping", ""},
        {"/self", ""},
        {"/to-file", ""},
        {"/to-ftp", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // Requests are cleared for each case, so the check sees only that case's requests. All of
        // them must stay GET, including after 301 and 307.
        server.ClearRequests();
        EXPECT_EQ(HttpGetTimeout(server.Url(c.Path), 1000), c.Expected);
        for (const auto& r : server.Requests())
            EXPECT_EQ(r.Method, "GET");
    }
}

TEST_F(HttpGetTest, RefusesWhatIsNotAnHttpOrHttpsPage)
{
    TTempFolder folder;
    const std::string secret = folder.Path() + "/secret.txt";
    std::ofstream(secret) << "local file content";
    server.On("/page", TLoopbackResponse::Ok("the page"));
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());

    struct TCase {
        const char* Name;
        std::string Url;
        std::string Expected;
        std::size_t RequestsReachingServer;
    };
    // RequestsReachingServer shows that refused addresses are stopped before any connection: the
    // ftp and dict URLs name this server's port and must still record nothing.
    const std::vector<TCase> cases = {
        {"scheme in capitals is still http", "HTTP://" + hostPort + "/page", "the page", 1},
        {"connection refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/page", "", 0},
        {"file URL", "file://" + secret, "", 0},
        {"file URL in capitals", "FILE://" + secret, "", 0},
        {"ftp URL", "ftp://" + hostPort + "/page", "", 0},
        {"dict URL", "dict://" + hostPort + "/page", "", 0},
        {"no scheme", hostPort + "/page", "", 0},
        {"empty", "", "", 0},
        {"no host", "http:///page", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.ClearRequests();
        EXPECT_EQ(HttpGetTimeout(c.Url, 1000), c.Expected);
        EXPECT_EQ(server.RequestCount(), c.RequestsReachingServer);
    }
}

// ---------------------------------------------------------------------------
// Receive time-out: the longest silence between two bytes

TEST_F(HttpGetTest, ReceiveTimeOutEndsASilenceAndKeepsWhatArrived)
{
    const std::string body = Pattern(5000);
    const std::string big = Pattern(512 * 1024);
    auto stallAt = [](std::string b, std::size_t at, int ms) {
        auto r = TLoopbackResponse::Ok(std::move(b));
        r.StallAtByte = at;
        r.StallMs = ms;
        return r;
    };
    auto delayed = TLoopbackResponse::Ok(body);
    delayed.DelayMs = 10000;
    auto chunkedStall = stallAt(body, 3000, 10000);
    chunkedStall.Chunked = true;
    // 1000 bytes in pieces of 100 at 90 ms intervals take longer than the 400 ms time-out in
    // total. Each gap is shorter than the time-out, so the whole page must arrive.
    auto trickle = TLoopbackResponse::Ok(Pattern(1000));
    trickle.PieceBytes = 100;
    trickle.PieceIntervalMs = 90;
    // On a kept-alive connection the client reads a redirect's body before
    // it follows; the body is never handed over, but silence there counts.
    server.SetKeepAlive(true);
    server.On("/after-redirect", TLoopbackResponse::Ok("should not be reached"));
    auto redirectStall = TLoopbackResponse::Redirect("/after-redirect");
    redirectStall.StallAtByte = 2;
    redirectStall.StallMs = 10000;

    // A waiting client would get the whole page after the server's silence
    // of 10 s; getting less proves the time-out ended the wait.
    struct TCase {
        const char* Name;
        TLoopbackResponse Response;
        int TimeoutMs;
        std::string Expected;
    };
    // "burst then silence" stalls after 256 KiB, so the time-out must still hold once a large read
    // is under way. "short silence" stalls 100 ms under an 800 ms time-out and must get
    // everything.
    const std::vector<TCase> cases = {
        {"silence before the headers", delayed, 300, ""},
        {"silence right after the headers", stallAt(body, 0, 10000), 300, ""},
        {"silence mid-body", stallAt(body, 2000, 10000), 300, body.substr(0, 2000)},
        {"chunked, silence mid-body", chunkedStall, 300, body.substr(0, 3000)},
        {"burst then silence", stallAt(big, 256 * 1024, 10000), 300, big.substr(0, 256 * 1024)},
        {"short silence is waited out", stallAt(body, 2000, 100), 800, body},
        {"steady trickle longer than the time-out", trickle, 400, Pattern(1000)},
        {"silence in a redirect's body", redirectStall, 300, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const std::string path = "/slow" + std::to_string(i);
        server.On(path, cases[i].Response);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpGetTimeout(server.Url(path), cases[i].TimeoutMs), cases[i].Expected);
        // 5 s is well under the 10 s silences, so passing shows the call returned on its time-out
        // and not after the server went on.
        EXPECT_LT(MillisecondsSince(start), 5000);
    }
}

TEST_F(HttpGetTest, EarlyCloseKeepsWhatArrived)
{
    const std::string body = Pattern(4000);
    auto closeAt = [&](std::size_t at, bool chunked) {
        auto r = TLoopbackResponse::Ok(body);
        r.CloseAtByte = at;
        r.Chunked = chunked;
        return r;
    };
    struct TCase {
        const char* Name;
        TLoopbackResponse Response;
        std::string Expected;
    };
    // Bytes received before the close come back under both framings; a close right after the
    // headers gives empty.
    const std::vector<TCase> cases = {
        {"declared length, closed mid-body", closeAt(1500, false), body.substr(0, 1500)},
        {"chunked, closed mid-body", closeAt(1500, true), body.substr(0, 1500)},
        {"closed right after the headers", closeAt(0, false), ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const std::string path = "/early" + std::to_string(i);
        server.On(path, cases[i].Response);
        EXPECT_EQ(HttpGet(server.Url(path)), cases[i].Expected);
    }
}

// A page that never ends must not exhaust memory: the body is cut at the
// cap, whether or not the server announced its length.
TEST_F(HttpGetTest, BodyIsCutAtTheCap)
{
    struct TCase {
        const char* Name;
        std::size_t Size;
        bool Chunked;
        bool CloseDelimited;
    };
    // Each framing sends 1 MiB past the cap. The last case sends exactly the cap with no declared
    // length, which must come back whole.
    const std::size_t over = HttpMaxBodyBytes + 1024 * 1024;
    const std::vector<TCase> cases = {
        {"declared length", over, false, false},
        {"chunked", over, true, false},
        {"ended by closing", over, false, true},
        {"exactly the cap comes whole", HttpMaxBodyBytes, false, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.Name);
        const std::string path = "/huge" + std::to_string(i);
        server.OnRequest(path, [c](const TLoopbackRequest&) {
            auto r = TLoopbackResponse::Ok(Pattern(c.Size));
            r.Chunked = c.Chunked;
            r.ChunkBytes = 64 * 1024;
            r.CloseDelimited = c.CloseDelimited;
            return r;
        });
        const std::string page = HttpGet(server.Url(path));
        ASSERT_EQ(page.size(), HttpMaxBodyBytes);
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing megabytes of text on a
        // failure.
        EXPECT_TRUE(page == Pattern(HttpMaxBodyBytes));
    }
}

// ---------------------------------------------------------------------------
// What goes on the wire

TEST_F(HttpGetTest, UrlReachesTheServerEncodedOnlyWhereItMustBe)
{
    // The fallback echoes the request target, so the returned body shows what went on the wire.
    server.SetFallback([](const TLoopbackRequest& r) { return TLoopbackResponse::Ok(r.Target); });
    struct TCase {
        const char* Name;
        std::string Written;
        std::string OnTheWire;
    };
    // Blanks, bytes from 0x80 up and control bytes become %XX in upper-case hex. Existing escapes
    // and reserved characters pass as written, and the fragment is not sent.
    const std::vector<TCase> cases = {
        {"blanks in search terms", "/search?q=seo tools&num=10", "/search?q=seo%20tools&num=10"},
        {"UTF-8 bytes", "/search?q=caf\xC3\xA9", "/search?q=caf%C3%A9"},
        {"control bytes", "/a\tb\x01" "c\x7F", "/a%09b%01c%7F"},
        {"reserved characters untouched", "/p%41th?a=%41&b=1+2&c=d=e?f", "/p%41th?a=%41&b=1+2&c=d=e?f"},
        {"fragment is not sent", "/page?q=a b#part two", "/page?q=a%20b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.ClearRequests();
        EXPECT_EQ(HttpGet(server.Url(c.Written)), c.OnTheWire);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Target, c.OnTheWire);
    }
}

TEST(EncodeUrlForWire, LeavesTheHostPartAlone)
{
    struct TCase {
        std::string Url;
        std::string Expected;
    };
    // Only the part after the host is encoded, so a blank or UTF-8 bytes in the host stay as they
    // are. With no path, encoding starts at the query.
    const std::vector<TCase> cases = {
        {"http://b\xC3\xBC" "cher.example/a b", "http://b\xC3\xBC" "cher.example/a%20b"},
        {"http://ex ample.com", "http://ex ample.com"},
        {"https://example.com?q=a b", "https://example.com?q=a%20b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(EncodeUrlForWire(c.Url), c.Expected);
    }
}

TEST_F(HttpGetTest, PresentsItselfAsADesktopBrowser)
{
    server.On("/ua", TLoopbackResponse::Ok("ok"));
    ASSERT_EQ(HttpGet(server.Url("/ua")), "ok");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    // The whole header value must match byte for byte.
    EXPECT_EQ(requests[0].Header("User-Agent"),
              "Mozilla/5.0 (Windows; U; Windows NT 6.0; en-US; rv:1.9.1.7) Gecko/20091221 Firefox/3.5.7 "
              "(.NET CLR 3.5.30729)");
}

TEST_F(HttpGetTest, ManyThreadsDownloadAtOnce)
{
    // Each page differs in content and length, and carries zero bytes, so a
    // page handed to the wrong caller or a block state shared between calls shows.
    auto pageFor = [](const std::string& path) {
        // The length grows by 37 bytes per path character and the salt is the path's last
        // character, so pages differ in both length and bytes. The zero at 1500 lies in the block
        // 1025-2049, so the expected page resumes at 2050.
        std::string body = path + ":" + Pattern(2000 + path.size() * 37, path.back());
        body[1500] = '\0';
        return body;
    };
    auto expectedFor = [&](const std::string& path) {
        const std::string body = pageFor(path);
        return body.substr(0, 1500) + body.substr(2050);
    };
    server.SetFallback([&](const TLoopbackRequest& r) { return TLoopbackResponse::Ok(pageFor(r.Path)); });

    constexpr int Threads = 16, Pages = 20;
    std::vector<std::vector<std::string>> got(Threads, std::vector<std::string>(Pages));
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int p = 0; p < Pages; ++p)
                got[t][p] = HttpGet(server.Url("/t" + std::to_string(t) + "/p" + std::to_string(p)));
        });
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < Threads; ++t)
        for (int p = 0; p < Pages; ++p) {
            const std::string path = "/t" + std::to_string(t) + "/p" + std::to_string(p);
            EXPECT_TRUE(got[t][p] == expectedFor(path)) << path;
        }
    // 16 threads times 20 pages make 320 requests, one per download.
    EXPECT_EQ(server.RequestCount(), static_cast<std::size_t>(Threads * Pages));
}

// http_proxy is how tests give pages of fixed outside addresses.
TEST_F(HttpGetTest, GoesThroughTheProxyFromTheEnvironment)
{
    // Routes keyed by a full URL answer only proxy-form requests for that host. The path-only /x
    // route must not be what answers them.
    server.On("http://toolbarqueries.example.test/x", TLoopbackResponse::Ok("rank answer"));
    server.On("http://toolbarqueries.example.test/search?q=seo%20tools", TLoopbackResponse::Ok("results"));
    server.On("/x", TLoopbackResponse::Ok("wrong: answered for any host"));
    {
        // The proxy is the loopback server itself.
        TScopedEnv proxy("http_proxy", server.BaseUrl());
        EXPECT_EQ(HttpGet("http://toolbarqueries.example.test/x"), "rank answer");
        EXPECT_EQ(HttpGet("http://toolbarqueries.example.test/search?q=seo tools"), "results");
        // A host with no full-URL route gets the server's not-found body, which shows that the
        // path route is not used for proxied requests.
        EXPECT_EQ(HttpGet("http://other.example.test/x"), "Not Found");
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].Proxied);
    EXPECT_EQ(requests[0].Host, "toolbarqueries.example.test");
    EXPECT_EQ(requests[0].Path, "/x");
    EXPECT_EQ(requests[0].Target, "http://toolbarqueries.example.test/x");
    // The blank in the second address reaches the proxy encoded.
    EXPECT_EQ(requests[1].Query, "q=seo%20tools");
}

// ---------------------------------------------------------------------------
// Host lookup

TEST(ResolveHostAddress, GivesDottedIpv4OrEmpty)
{
    struct TCase {
        std::string Host;
        std::string Expected;
    };
    // Surrounding blanks, tabs and line ends are trimmed, and a literal IPv4 address comes back as
    // it is. Names under the reserved .invalid domain never resolve, even with capitals or a
    // trailing dot.
    const std::vector<TCase> cases = {
        {"localhost", "127.0.0.1"},
        {"127.0.0.1", "127.0.0.1"},
        {"  localhost  ", "127.0.0.1"},
        {"\tlocalhost\r\n", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"", ""},
        {"   ", ""},
        {"nonexistent.invalid", ""},
        {"NonExistent.INVALID.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.Host + "]");
        EXPECT_EQ(ResolveHostAddress(c.Host), c.Expected);
    }
}

// ---------------------------------------------------------------------------
// Default browser

// A stand-in opener first on PATH that writes its arguments, one a line
// after their count, and the signals it ignores, to a file of its own.
class OpenInDefaultBrowserTest : public testing::Test {
protected:
    // The script writes its argument count, each argument on a line of its own, then the SigIgn
    // mask from its /proc status. It writes into run.<pid>.tmp and renames the file only when the
    // record is complete, so a reader never sees half a record.
    void SetUp() override
    {
        bin_ = folder_.Path() + "/bin";
        records_ = folder_.Path() + "/records";
        fs::create_directory(bin_);
        fs::create_directory(records_);
        std::ofstream(bin_ + "/xdg-open") << "#!/bin/sh\n"
                                             "out=" << records_ << "/run.$$\n"
                                             "{ printf '%s\\n' \"$#\" \"$@\"\n"
                                             "  while read -r key value; do\n"
                                             "    [ \"$key\" = SigIgn: ] && printf '%s\\n' \"$value\"\n"
                                             "  done < /proc/$$/status\n"
                                             "} > \"$out.tmp\"\n"
                                             "/bin/mv \"$out.tmp\" \"$out\"\n";
        // owner_all makes the script executable; each test decides whether PATH reaches bin_.
        fs::permissions(bin_ + "/xdg-open", fs::perms::owner_all);
    }

    // The record of the one run that has ended, waiting up to 5 s for it.
    std::optional<std::string> TakeRecord()
    {
        // 500 tries 10 ms apart give the 5 s limit. A name still ending in ".tmp" belongs to a run
        // that is still writing.
        for (int i = 0; i < 500; ++i) {
            for (const auto& e : fs::directory_iterator(records_)) {
                const std::string name = e.path().filename();
                if (name.rfind("run.", 0) == 0 && name.find(".tmp") == std::string::npos) {
                    std::string text = ReadFile(e.path());
                    // Removed once read, so later cases and NoRecordLeft see only later runs.
                    fs::remove(e.path());
                    return text;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    bool NoRecordLeft()
    {
        return fs::is_empty(records_);
    }

    TTempFolder folder_;
    std::string bin_, records_;
};

TEST_F(OpenInDefaultBrowserTest, HandsTheWebAddressOverAsOneArgument)
{
    TScopedEnv path("PATH", bin_);
    struct TCase {
        const char* Name;
        std::string Url;
        std::optional<std::string> Argument; // none: refused
    };
    const std::vector<TCase> cases = {
        {"plain", "http://example.com/page?a=1&b=2", "http://example.com/page?a=1&b=2"},
        {"https", "https://example.com/", "https://example.com/"},
        {"shell characters stay literal", "http://example.com/a?x=$(touch${IFS}p);`id`|&'\"*",
         "http://example.com/a?x=$(touch${IFS}p);`id`|&'\"*"},
        {"blanks are encoded", "http://example.com/a b", "http://example.com/a%20b"},
        {"surrounding blanks trimmed", "  http://example.com/  ", "http://example.com/"},
        {"bare domain", "example.com", "http://example.com"},
        {"option-like text refused", "--help", std::nullopt},
        {"single dash refused", "-x http://example.com", std::nullopt},
        {"file URL refused", "file:///etc/passwd", std::nullopt},
        {"other scheme refused", "smb://server/share", std::nullopt},
        {"local path refused", "/etc/passwd", std::nullopt},
        {"empty refused", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(OpenInDefaultBrowser(c.Url), c.Argument.has_value());
        if (!c.Argument)
            continue;
        // Detached: the opener is not our child, so nothing is left to reap.
        errno = 0;
        // waitpid(-1, ..., WNOHANG) failing with ECHILD means this process has no children at all,
        // so the opener was started detached.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        const auto record = TakeRecord();
        ASSERT_TRUE(record.has_value());
        const auto firstLines = "1\n" + *c.Argument + "\n";
        ASSERT_EQ(record->substr(0, firstLines.size()), firstLines);
        // SIGPIPE, ignored by this process, is not ignored in the opener.
        const unsigned long long ignored = std::stoull(record->substr(firstLines.size()), nullptr, 16);
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    }
    // Every accepted run was taken and removed, so any record left here came from a run that
    // should not have happened.
    EXPECT_TRUE(NoRecordLeft());
}

TEST_F(OpenInDefaultBrowserTest, FalseWithoutAnOpenerOnPath)
{
    const std::string empty = folder_.Path() + "/empty";
    const std::string notExecutable = folder_.Path() + "/noexec";
    fs::create_directory(empty);
    fs::create_directory(notExecutable);
    std::ofstream(notExecutable + "/xdg-open") << "#!/bin/sh\n";
    fs::permissions(notExecutable + "/xdg-open", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(empty + "/xdg-open-dir");

    struct TCase {
        const char* Name;
        std::string Path;
    };
    const std::vector<TCase> cases = {
        {"no opener", empty},
        {"opener not executable", notExecutable},
        {"empty entries are not the current folder", ":" + empty + ":"},
    };
    const auto cwd = fs::current_path();
    // The working folder holds an executable opener, so a lookup that treated empty PATH entries
    // as the current folder would find it.
    fs::current_path(bin_); // holds an opener, reachable only as "./xdg-open"
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScopedEnv path("PATH", c.Path);
        EXPECT_FALSE(OpenInDefaultBrowser("http://example.com/"));
    }
    // The loop uses only EXPECT, so this line is always reached and the working folder is put
    // back.
    fs::current_path(cwd);
    EXPECT_TRUE(NoRecordLeft());
}

// ---------------------------------------------------------------------------
// The loopback server's own promises that the downloads above do not touch

// Minimal raw client: sends bytes, reads until the server closes.
class TRawClient {
public:
    explicit TRawClient(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        // A failed connect throws, which ends the test with that exception.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("connect failed");
        // A 5 s receive time-out keeps the read loops from blocking forever if the server never
        // closes.
        timeval tv {5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~TRawClient() { ::close(fd_); }
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A failing ASSERT here leaves only
    // this method, not the test.
    void Send(const std::string& s) { ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size())); }
    // Reads until the marker is buffered, returns everything up to and including it, and keeps
    // later bytes for the next read. If the stream ends first, it returns empty and leaves the
    // bytes buffered.
    std::string ReadUntil(const std::string& marker)
    {
        while (buf_.find(marker) == std::string::npos) {
            char tmp[4096];
            const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0)
                break;
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
        std::string out;
        const auto at = buf_.find(marker);
        if (at != std::string::npos) {
            out = buf_.substr(0, at + marker.size());
            buf_.erase(0, at + marker.size());
        }
        return out;
    }
    std::string ReadAll()
    {
        for (;;) {
            char tmp[4096];
            const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0)
                break;
            buf_.append(tmp, static_cast<std::size_t>(n));
        }
        // Also returns bytes left over from earlier reads, and empties the buffer.
        return std::exchange(buf_, {});
    }

private:
    int fd_ = -1;
    std::string buf_;
};

TEST(LoopbackHttpServer, RecordsMethodsBodiesAndRoutesByTarget)
{
    TLoopbackHttpServer server;
    server.OnRequest("/echo", [](const TLoopbackRequest& r) {
        return TLoopbackResponse::Ok(r.Method + "|" + r.Query + "|" + r.Body);
    });
    server.On("/echo?exact=1", TLoopbackResponse::Ok("exact"));
    server.On("http://Some.Host/echo", TLoopbackResponse::Ok("proxied"));

    struct TCase {
        const char* Name;
        std::string Request;
        std::string ExpectedBody;
    };
    // Covers a form body by length, a chunked body joined into "abcde", an Expect: 100-continue
    // request, an exact route with a query preferred over the path handler, and proxy-form targets
    // matched with the host in any case and port 80 dropped.
    const std::vector<TCase> cases = {
        {"form post", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 21\r\n\r\nquery=seo&submit=Go+1",
         "POST||query=seo&submit=Go+1"},
        {"chunked put", "PUT /echo?a=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         "PUT|a=1|abcde"},
        {"expect continue", "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nhi",
         "POST||hi"},
        {"query matched exactly first", "GET /echo?exact=1 HTTP/1.1\r\nHost: x\r\n\r\n", "exact"},
        {"proxied, host case ignored, default port dropped",
         "GET http://some.HOST:80/echo HTTP/1.1\r\nHost: some.host\r\n\r\n", "proxied"},
        {"proxied to another host: not the plain path",
         "GET http://else.host/echo HTTP/1.1\r\nHost: else.host\r\n\r\n", "Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRawClient client(server.Port());
        client.Send(c.Request);
        const std::string reply = client.ReadAll();
        // The last blank line is searched for, so an interim response sent before the final one
        // does not shift where the body starts.
        const auto bodyAt = reply.rfind("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos) << reply;
        EXPECT_EQ(reply.substr(bodyAt + 4), c.ExpectedBody);
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), cases.size());
    EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
    // The recorded Host is the raw authority of the proxy-form target, with its case and port,
    // even though routing ignored both.
    EXPECT_EQ(requests[4].Host, "some.HOST:80");
    EXPECT_TRUE(requests[4].Proxied);
    EXPECT_FALSE(requests[0].Proxied);
    EXPECT_EQ(requests[0].Host, "x");
}

TEST(LoopbackHttpServer, KeepsConnectionsOpenWhenAsked)
{
    TLoopbackHttpServer server;
    server.SetKeepAlive(true);
    server.On("/a", TLoopbackResponse::Ok("first"));
    server.On("/b", TLoopbackResponse::Ok("second"));
    TRawClient client(server.Port());
    client.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    // Reads only up to the body text, because a kept-alive connection does not close after the
    // first reply.
    EXPECT_NE(client.ReadUntil("first").find("Connection: keep-alive"), std::string::npos);
    client.Send("GET /b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(client.ReadAll().find("second"), std::string::npos);
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST(LoopbackHttpServer, StopsWithClientsStuckMidResponse)
{
    auto server = std::make_unique<TLoopbackHttpServer>();
    auto stalled = TLoopbackResponse::Ok(Pattern(1000));
    stalled.StallAtByte = 500;
    stalled.StallMs = 60000;
    server->On("/stall", stalled);
    // Far more than the socket buffers hold, to a client that never reads.
    server->On("/flood", TLoopbackResponse::Ok(Pattern(64 * 1024 * 1024)));
    server->On("/silent", [] { auto r = TLoopbackResponse::Ok("late"); r.DelayMs = 60000; return r; }());

    std::vector<std::unique_ptr<TRawClient>> clients;
    for (const char* path : {"/stall", "/flood", "/silent"}) {
        clients.push_back(std::make_unique<TRawClient>(server->Port()));
        clients.back()->Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    auto idle = std::make_unique<TRawClient>(server->Port()); // connected, never sends
    // Waits until the three requests are recorded, so each connection is stuck before the stop
    // begins.
    ASSERT_TRUE(server->WaitForRequests(3, 5000));

    // Destroying the server stops it. Doing that on another thread lets the test bound the stop at
    // 10 s.
    auto stopped = std::async(std::launch::async, [&] { server.reset(); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
}

} // namespace
