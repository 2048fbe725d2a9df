#include "LoopbackHttpServer.h"
#include "ProxyEnvironment.h"
#include "uHttp.h"
#include "uPageRank.h"

#include <gtest/gtest.h>
#include <random>

namespace {
// The published 1996 hash, in the shape of its original byte-pointer code,
// to check the routine's block and tail handling against.
uint32_t Lookup2(const unsigned char* k, uint32_t length, uint32_t initval)
{
#define MIX(a, b, c)                                                                                           \
    {                                                                                                          \
        a -= b; a -= c; a ^= (c >> 13);                                                                        \
        b -= c; b -= a; b ^= (a << 8);                                                                         \
        c -= a; c -= b; c ^= (b >> 13);                                                                        \
        a -= b; a -= c; a ^= (c >> 12);                                                                        \
        b -= c; b -= a; b ^= (a << 16);                                                                        \
        c -= a; c -= b; c ^= (b >> 5);                                                                         \
        a -= b; a -= c; a ^= (c >> 3);                                                                         \
        b -= c; b -= a; b ^= (a << 10);                                                                        \
        c -= a; c -= b; c ^= (b >> 15);                                                                        \
    }
    uint32_t a = 0x9e3779b9, b = 0x9e3779b9, c = initval, len = length;
    while (len >= 12) {
        a += k[0] + (uint32_t(k[1]) << 8) + (uint32_t(k[2]) << 16) + (uint32_t(k[3]) << 24);
        b += k[4] + (uint32_t(k[5]) << 8) + (uint32_t(k[6]) << 16) + (uint32_t(k[7]) << 24);
        c += k[8] + (uint32_t(k[9]) << 8) + (uint32_t(k[10]) << 16) + (uint32_t(k[11]) << 24);
        MIX(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    switch (len) {
    case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0];
    }
    MIX(a, b, c);
#undef MIX
    return c;
}

uint32_t Reference(const std::string& s)
{
    return Lookup2(reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size()), 0xE6359A60u);
}

// Sends every plain-http request of the test through the loopback server.
class ProxiedTest : public ::testing::Test {
protected:
    TLoopbackHttpServer server;
    TProxyEnvironment proxy{server.BaseUrl()};
};
}

TEST(RankChecksum, FollowsThePublishedHashForEveryTailLength)
{
    std::mt19937 random(7);
    for (size_t length : {0, 1, 4, 11, 12, 13, 23, 24, 25, 36, 100}) {
        std::string text(length, '\0');
        for (char& c : text)
            c = static_cast<char>(random());  // bytes of 0x80 and up included
        SCOPED_TRACE(length);
        EXPECT_EQ(RankChecksum(text), Reference(text));
    }
    // Bytes above 0x7F are added as unsigned values.
    EXPECT_NE(RankChecksum("info:caf\xc3\xa9"), RankChecksum("info:caf\x43\x29"));
}

TEST(RankQueryText, KeepsTheTextAfterTheQueryMarkAndFirstAmpersand)
{
    struct TCase {
        const char* url;
        const char* query;
    };
    const TCase cases[] = {
        {"http://example.com/page", "info:http://example.com/page"},
        {"http://example.com/a.php?x=1&y=2", "y=2"},
        {"http://example.com/a.php?x=1", "x=1"},
        {"http://example.com/a&b", "b"},
        {"http://example.com/a&b&c", "b&c"},
        {"http://example.com/?a&b&c", "b&c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(RankQueryText(c.url), c.query);
    }
}

TEST_F(ProxiedTest, PageRankAsksTheEndpointWithTheChecksumAndReadsTheAnswer)
{
    struct TCase {
        const char* answer;
        const char* rank;
    };
    const TCase cases[] = {
        {"Rank_1:1:4", "4"}, {"Rank_1:1:10", "10"}, {"", "0"},        {"Rank_1:1:abc", "0"},
        {"  Rank_1:1:7\r\n", "7"}, {"5", "5"},     {"<html>not found</html>", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        server.ClearRequests();
        server.On("http://toolbarqueries.google.com/search", TLoopbackResponse::Ok(c.answer, "text/plain"));
        EXPECT_EQ(GetPageRank("http://example.com/page"), c.rank);
    }
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    const auto& r = requests.back();
    EXPECT_TRUE(r.Proxied);
    EXPECT_EQ(r.Host, "toolbarqueries.google.com");
    EXPECT_EQ(r.Path, "/search");
    EXPECT_EQ(r.Query, "client=navclient-auto&ch=6" + std::to_string(Reference("info:http://example.com/page")) +
                           "&features=Rank&q=info:http://example.com/page");
    EXPECT_EQ(r.Header("User-Agent"), HttpUserAgent);
}

TEST_F(ProxiedTest, AnEscapeIsHashedDecodedButSentAsWritten)
{
    server.On("http://toolbarqueries.google.com/search", TLoopbackResponse::Ok("Rank_1:1:3", "text/plain"));
    EXPECT_EQ(GetPageRank("http://example.com/my%20page.html"), "3");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Query,
              "client=navclient-auto&ch=6" + std::to_string(Reference("info:http://example.com/my page.html")) +
                  "&features=Rank&q=info:http://example.com/my%20page.html");
}

TEST_F(ProxiedTest, NoAnswerGivesRankZero)
{
    server.On("http://toolbarqueries.google.com/search", TLoopbackResponse::WithStatus(503, ""));
    EXPECT_EQ(GetPageRank("http://example.com/"), "0");
}

// "Rank_1:1:10" broken off after its "1" would read as rank 1: only a whole
// answer gives a rank.
TEST_F(ProxiedTest, ARankAnswerCutOffMidTransferGivesRankZero)
{
    auto answer = [](bool chunked, std::size_t closeAt) {
        TLoopbackResponse r = TLoopbackResponse::Ok("Rank_1:1:10", "text/plain");
        r.Chunked = chunked;
        r.ChunkBytes = 4;
        r.CloseAtByte = closeAt;
        return r;
    };
    TLoopbackResponse closed = answer(false, TLoopbackResponse::Never);
    closed.CloseDelimited = true;
    struct TCase {
        const char* name;
        TLoopbackResponse response;
        bool answered;
        const char* rank;
    };
    const TCase cases[] = {
        {"whole", answer(false, TLoopbackResponse::Never), true, "10"},
        {"whole, ended by closing", closed, true, "10"},
        {"whole, in chunks", answer(true, TLoopbackResponse::Never), true, "10"},
        {"cut inside the rank", answer(false, 10), false, "0"},
        {"cut before the rank", answer(false, 9), false, "0"},
        {"chunks cut inside the rank", answer(true, 10), false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("http://toolbarqueries.google.com/search", c.response);
        EXPECT_EQ(GetPageRank("http://example.com/page"), c.rank);
        std::string rank = "x";
        EXPECT_EQ(QueryPageRank("http://example.com/page", rank), c.answered);
        EXPECT_EQ(rank, c.rank);
    }
}

TEST_F(ProxiedTest, IndexedPageCountReadsTheResultCount)
{
    struct TCase {
        const char* page;
        int count;
    };
    const TCase cases[] = {
        {"<html><head><title>site:x - About 5 results</title></head><body>About 1,230 results</body></html>", 1230},
        {"<html><body><div id=\"stats\">About 12.400 results (0.2 s)</div></body></html>", 12400},
        {"<html><body>About <b>7</b> results</body></html>", 7},
        {"<html><body>Results 1 - 10 of about 123</body></html>", 0},
        {"<html><body>About 99,999,999,999 results</body></html>", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        server.On("http://www.google.com/search", TLoopbackResponse::Ok(c.page));
        EXPECT_EQ(GetIndexedPageCount("http://example.com/"), c.count);
    }
    auto r = server.Requests().back();
    EXPECT_EQ(r.Host, "www.google.com");
    EXPECT_EQ(r.Query, "q=site:http://example.com/&hl=en&filter=0&num=1");
}
