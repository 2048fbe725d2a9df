/*
 * Checks the byte-string search and replace routines against plain references. Under test are an
 * upper-case table folding only ASCII letters, skip tables built from a pattern and then passed to
 * the matching search, a one-based case-insensitive position search, two replacers and a forward
 * byte copy. Hand-picked cases fix the edge rules for zero bytes, high bytes, empty patterns and
 * lengths that differ from the strings' sizes. Seeded random texts over small alphabets compare
 * each routine with std::search, std::string::find or ReferenceReplaceAll. Case-insensitive modes
 * compare upper-case ASCII images, so a byte above 127 matches only itself.
 */
#include "FastStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace {

// Runs during static initialization, before main: the table must already be
// in place for modules whose own initializers search text.
const std::ptrdiff_t g_posBeforeMain = PosNoCaseFrom("xxHello", "hELLO", 7, 5, 1);
// Position results are one-based, so the match at offset 2 of the first search gives 3, and 0
// means no match.
const std::ptrdiff_t g_missBeforeMain = PosNoCaseFrom("xxHello", "world", 7, 5, 1);

// Reference fold: only 'a' to 'z' move down by 32, and every other byte stays, those above 127
// included, as the tests expect of UpperCaseTable.
std::string FoldAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// Straightforward replace-all used as the reference for the fast routines.
std::string ReferenceReplaceAll(const std::string& src, const std::string& pat, const std::string& rep,
                                bool caseSensitive)
{
    // Matches are found in the folded copies but text is copied from src, so unmatched bytes keep
    // their case. Folding keeps lengths, so offsets in hay are also offsets in src.
    const std::string hay = caseSensitive ? src : FoldAscii(src);
    const std::string needle = caseSensitive ? pat : FoldAscii(pat);
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t m = hay.find(needle, from);
        if (m == std::string::npos)
            break;
        out.append(src, from, m - from);
        out += rep;
        // Resuming after the whole match keeps matches from overlapping: 'aaa' with 'aa' yields
        // one replacement and a trailing 'a'. The pattern must be non-empty, which every caller
        // here ensures.
        from = m + pat.size();
    }
    out.append(src, from, std::string::npos);
    return out;
}

std::string RandomText(std::mt19937& rng, const std::string& alphabet, size_t maxLen)
{
    // Lengths run from 0 to maxLen inclusive, so empty strings come up. alphabet must be
    // non-empty.
    std::uniform_int_distribution<size_t> len(0, maxLen);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string s(len(rng), ' ');
    for (char& c : s)
        c = alphabet[pick(rng)];
    return s;
}

// Offset of the match, or -1.
long SearchOffset(const std::string& buffer, const std::string& pattern, bool noCase, size_t bufferLen)
{
    TSkipTable table;
    if (noCase)
        MakeSkipTableNoCase(pattern.data(), pattern.size(), table);
    else
        MakeSkipTable(pattern.data(), pattern.size(), table);
    const char* hit = noCase ? SkipSearchNoCase(buffer.data(), pattern.data(), bufferLen, pattern.size(), table)
                             : SkipSearch(buffer.data(), pattern.data(), bufferLen, pattern.size(), table);
    return hit ? static_cast<long>(hit - buffer.data()) : -1;
}

}  // namespace

TEST(UpperCaseTable, FoldsAsciiLettersOnly)
{
    ASSERT_NE(UpperCaseTable, nullptr);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const int expected = (b >= 'a' && b <= 'z') ? b - 32 : b;
        EXPECT_EQ(UpperCaseTable[b], expected);
    }
}

TEST(UpperCaseTable, InPlaceBeforeOtherStaticInitializers)
{
    EXPECT_EQ(g_posBeforeMain, 3);
    EXPECT_EQ(g_missBeforeMain, 0);
}

TEST(SkipTable, EntriesFollowLastOccurrenceBeforeTheFinalByte)
{
    TSkipTable t;
    MakeSkipTable("abcab", 5, t);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // For 'abcab', an entry is 4 minus the last index below 4 that holds the byte. 'a' at 3
        // gives 1, 'b' at 1 gives 3 and 'c' at 2 gives 2; every other byte keeps the full length
        // 5.
        const int expected = b == 'a' ? 1 : b == 'b' ? 3 : b == 'c' ? 2 : 5;
        EXPECT_EQ(t[b], expected);
    }

    // One byte: its own entry is 0, a mismatch shifts by 1.
    MakeSkipTable("q", 1, t);
    EXPECT_EQ(t['q'], 0);
    EXPECT_EQ(t['Q'], 1);
    EXPECT_EQ(t[0], 1);
}

TEST(SkipTable, NoCaseIndexesUpperCaseImages)
{
    TSkipTable t;
    MakeSkipTableNoCase("aBcAb", 5, t);
    // Images share a slot and the later index wins: 'a' at 0 and 'A' at 3 both fill slot 'A',
    // giving 4 - 3 = 1.
    EXPECT_EQ(t['A'], 1);
    EXPECT_EQ(t['B'], 3);
    EXPECT_EQ(t['C'], 2);
    // Lower-case entries are never looked up, so they keep the full shift.
    EXPECT_EQ(t['a'], 5);
    EXPECT_EQ(t['b'], 5);
    // A non-ASCII byte has no upper-case image but itself.
    MakeSkipTableNoCase("\xe9x", 2, t);
    // 0xE9 at index 0 gives 1 in its own slot, and 0xC9 stays at the full length 2.
    EXPECT_EQ(t[0xe9], 1);
    EXPECT_EQ(t[0xc9], 2);
}

TEST(SkipTable, EmptyPatternRaises)
{
    TSkipTable t;
    for (bool noCase : {false, true}) {
        SCOPED_TRACE(noCase);
        try {
            // Both builders must throw on a zero length, and the message is checked word for word.
            noCase ? MakeSkipTableNoCase("x", 0, t) : MakeSkipTable("x", 0, t);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "BufferLen is 0");
        }
    }
}

TEST(SkipSearch, FindsFirstMatch)
{
    struct Case {
        std::string buffer, pattern;
        long sensitive, insensitive;  // offsets, -1 = none
    };
    // Offsets are 0-based. The cases include a match starting inside a failed partial match
    // ('aaab'), a pattern overlapping its own repeats ('abcabcab'), zero bytes that must not end
    // either string, and high bytes.
    const std::vector<Case> cases = {
        {"hello world", "hello", 0, 0},
        {"hello world", "world", 6, 6},
        {"hello world", "WORLD", -1, 6},
        {"hello world", "worlds", -1, -1},
        {"abc", "abcd", -1, -1},
        {"aaab", "aab", 1, 1},
        {"abcabcab", "cab", 2, 2},
        {"xyz", "z", 2, 2},
        {"xyz", "Z", -1, 2},
        {"a", "a", 0, 0},
        {"abcab abcab", "abcab", 0, 0},
        {"..ABCAB", "abcab", -1, 2},
        {"a\0b\0c"s, "\0c"s, 3, 3},
        {"a\0b\0c"s, "b\0C"s, -1, 2},
        {"\xff\xfe\xff\xfe", "\xfe\xff", 1, 1},
        // Only ASCII folds: UTF-8 "É" (C3 89) and "é" (C3 A9) stay different.
        {"caf\xc3\xa9", "CAF\xc3\x89", -1, -1},
        {"CAF\xc3\xa9", "caf\xc3\xa9", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer + " / " + c.pattern);
        EXPECT_EQ(SearchOffset(c.buffer, c.pattern, false, c.buffer.size()), c.sensitive);
        EXPECT_EQ(SearchOffset(c.buffer, c.pattern, true, c.buffer.size()), c.insensitive);
    }
}

TEST(SkipSearch, StaysInsideTheGivenLength)
{
    const std::string buffer = "xxxxabc";
    // The match ends one byte past the length handed over.
    EXPECT_EQ(SearchOffset(buffer, "abc", false, 6), -1);
    EXPECT_EQ(SearchOffset(buffer, "ABC", true, 6), -1);
    EXPECT_EQ(SearchOffset(buffer, "abc", false, 7), 4);
    // A length of 0 finds nothing, even though the pattern is in the buffer.
    EXPECT_EQ(SearchOffset(buffer, "abc", false, 0), -1);
}

TEST(SkipSearch, EmptyPatternIsNeverFound)
{
    TSkipTable t;
    MakeSkipTable("a", 1, t);
    // A pattern length of 0 gives null rather than a hit at offset 0, whatever the table holds.
    EXPECT_EQ(SkipSearch("abc", "", 3, 0, t), nullptr);
    EXPECT_EQ(SkipSearchNoCase("abc", "", 3, 0, t), nullptr);
}

TEST(SkipSearch, ForeignTableStillEnds)
{
    // The table of "x" holds 0 for "x"; used for another pattern the scan
    // must still move on.
    TSkipTable t;
    MakeSkipTable("x", 1, t);
    const std::string buffer(1000, 'x');
    // Every window here ends in 'x', whose entry is 0. The scan must therefore advance by at least
    // one byte to reach the end and return null.
    EXPECT_EQ(SkipSearch(buffer.data(), "ab", buffer.size(), 2, t), nullptr);
    EXPECT_EQ(SkipSearchNoCase(buffer.data(), "ab", buffer.size(), 2, t), nullptr);
}

TEST(SkipSearch, AgreesWithStdSearchOnRandomTexts)
{
    std::mt19937 rng(20240611);
    // The s suffix keeps the zero byte inside the alphabet; a plain literal would end there.
    const std::string alphabet = "aAbB\0\xff-"s;
    for (int round = 0; round < 3000; ++round) {
        const std::string buffer = RandomText(rng, alphabet, 40);
        std::string pattern = RandomText(rng, alphabet, 5);
        // An empty pattern is swapped out because the table builders throw on it.
        if (pattern.empty())
            pattern = "a";
        SCOPED_TRACE(::testing::PrintToString(buffer) + " / " + ::testing::PrintToString(pattern));

        auto it = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
        const long expected = it == buffer.end() ? -1 : static_cast<long>(it - buffer.begin());
        ASSERT_EQ(SearchOffset(buffer, pattern, false, buffer.size()), expected);

        // The no-case answer is std::search over ASCII-folded copies, which amounts to comparing
        // upper-case images.
        const std::string fb = FoldAscii(buffer), fp = FoldAscii(pattern);
        auto fit = std::search(fb.begin(), fb.end(), fp.begin(), fp.end());
        const long expectedNoCase = fit == fb.end() ? -1 : static_cast<long>(fit - fb.begin());
        ASSERT_EQ(SearchOffset(buffer, pattern, true, buffer.size()), expectedNoCase);
    }
}

TEST(PosNoCaseFrom, OneBasedPositions)
{
    struct Case {
        std::string source, pattern;
        std::ptrdiff_t sourceLen, patternLen, start, expected;
    };
    // Results are one-based (0 for none) and give the first match at or after start: 'ABC' from 2
    // passes the 'abc' at 1 and finds 4. A start outside 1..sourceLen, an empty pattern, a
    // negative length, or a patternLen above sourceLen gives 0. A shorter patternLen searches only
    // that prefix ('abcdef' with 3 finds 3), while lengths beyond the strings are cut to the
    // strings' sizes.
    const std::vector<Case> cases = {
        {"abcABC", "ABC", 6, 3, 1, 1},
        {"abcABC", "ABC", 6, 3, 2, 4},
        {"abcABC", "ABC", 6, 7, 1, 0},
        {"abcABC", "abc", 6, 3, 4, 4},
        {"abcABC", "abc", 6, 3, 5, 0},
        {"abcABC", "c", 6, 1, 6, 6},
        {"abcABC", "", 6, 0, 1, 0},
        // Start outside the text.
        {"abcABC", "ABC", 6, 3, 0, 0},
        {"abcABC", "ABC", 6, 3, -4, 0},
        {"abcABC", "ABC", 6, 3, 7, 0},
        {"abcABC", "ABC", 6, 3, 1000000, 0},
        // The caller's lengths limit the search...
        {"xxabc", "abc", 4, 3, 1, 0},
        {"xxabc", "abcdef", 5, 3, 1, 3},
        // ...but never reach past the strings.
        {"xxabc", "abc", 1000, 3, 1, 3},
        {"xxabc", "abc", 1000, 50, 1, 3},
        {"xxab", "abc", 1000, 50, 1, 0},
        {"abc", "abc", -1, 3, 1, 0},
        {"x\0Y\0z"s, "y\0Z"s, 5, 3, 1, 3},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T", 5, 3, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " / " + c.pattern + " from " + std::to_string(c.start));
        EXPECT_EQ(PosNoCaseFrom(c.source, c.pattern, c.sourceLen, c.patternLen, c.start), c.expected);
    }
}

TEST(PosNoCaseFrom, AgreesWithReferenceOnRandomTexts)
{
    // Long enough for matches to fall on every offset of a 16-byte block and
    // in the bytes after the last full block.
    std::mt19937 rng(9001);
    const std::string alphabet = "aAbB\0\xe1\xc1"s;
    for (int round = 0; round < 5000; ++round) {
        const std::string source = RandomText(rng, alphabet, 120);
        // The cap on pattern length cycles through 1 to 24, so patterns both shorter and longer
        // than a 16-byte block come up.
        std::string pattern = RandomText(rng, alphabet, 1 + round % 24);
        if (pattern.empty())
            pattern = "b";
        const auto len = static_cast<std::ptrdiff_t>(source.size());
        // start lies in 1..len. For an empty source it is 1, which is past the text, so the
        // expected answer stays 0.
        const std::ptrdiff_t start = std::uniform_int_distribution<std::ptrdiff_t>(1, std::max<std::ptrdiff_t>(len, 1))(rng);
        SCOPED_TRACE(::testing::PrintToString(source) + " / " + ::testing::PrintToString(pattern) + " from " +
                     std::to_string(start));
        std::ptrdiff_t expected = 0;
        if (start <= len) {
            // start - 1 turns the one-based start into an offset, and + 1 turns the hit back into
            // a position.
            const size_t at = FoldAscii(source).find(FoldAscii(pattern), static_cast<size_t>(start - 1));
            expected = at == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
        }
        ASSERT_EQ(PosNoCaseFrom(source, pattern, len, static_cast<std::ptrdiff_t>(pattern.size()), start), expected);
    }
}

TEST(ReplaceWithFlags, Cases)
{
    struct Case {
        std::string source, pattern, replacement;
        int flags;
        std::string expected;
    };
    // Without rfReplaceAll only the first match changes. With rfIgnoreCase, ASCII letters match in
    // any case while the replacement goes in as given and unmatched text keeps its case. Matches
    // never overlap ('aaa' with 'aa' gives 'Xa'). An empty source or pattern, or a pattern longer
    // than the source, leaves the text as it is.
    const std::vector<Case> cases = {
        {"aaa", "aa", "X", rfReplaceAll, "Xa"},
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"Search MY_URL", "my_url", "x", rfReplaceAll | rfIgnoreCase, "Search x"},
        {"Search MY_URL", "my_url", "x", rfReplaceAll, "Search MY_URL"},
        {"q=MY_SEARCH_TERM&x=my_search_term", "my_search_term", "seo tools", rfIgnoreCase,
         "q=seo tools&x=my_search_term"},
        {"Keep Case KEEP", "keep", "k", rfReplaceAll | rfIgnoreCase, "k Case k"},
        {"abab", "ab", "X", rfReplaceAll, "XX"},
        {"abab", "ab", "", rfReplaceAll, ""},
        {"abc", "abc", "", 0, ""},
        {"xab", "ab", "LONGER", rfReplaceAll, "xLONGER"},
        {"ab", "abc", "X", rfReplaceAll, "ab"},
        {"", "a", "X", rfReplaceAll, ""},
        {"abc", "", "X", rfReplaceAll, "abc"},
        {"1,2,3", ",", "", rfReplaceAll, "123"},
        // Zero bytes are text like any other.
        {"a\0b\0a\0b"s, "a\0b"s, "-", rfReplaceAll, "-\0-"s},
        {"x\0yx"s, "x", "Z", rfReplaceAll, "Z\0yZ"s},
        {"a\0b"s, "a\0c"s, "X", rfReplaceAll, "a\0b"s},
        // No folding beyond ASCII.
        {"\xc3\xa9\xc3\x89", "\xc3\xa9", "e", rfReplaceAll | rfIgnoreCase, "e\xc3\x89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.source) + " / " + ::testing::PrintToString(c.pattern) +
                     " flags " + std::to_string(c.flags));
        EXPECT_EQ(ReplaceWithFlags(c.source, c.pattern, c.replacement, c.flags), c.expected);
    }
}

TEST(ReplaceFast, Cases)
{
    struct Case {
        std::string source, pattern, replacement;
        bool caseSensitive;
        std::string expected;
    };
    // With caseSensitive false every match is replaced in any ASCII case, as '%Info_Name%'
    // replacing both spellings shows; high bytes match only themselves.
    const std::vector<Case> cases = {
        {"A&amp;B", "&AMP;", "&", false, "A&B"},
        {"A&amp;B", "&AMP;", "&", true, "A&amp;B"},
        {"1,234,567", ",", "", true, "1234567"},
        {"aaa", "aa", "X", true, "Xa"},
        {"ab", "abc", "X", true, "ab"},
        {"ab", "abc", "X", false, "ab"},
        {"", "a", "X", false, ""},
        {"abc", "", "X", false, "abc"},
        {"abc", "abc", "", false, ""},
        {"%info_name%: %INFO_NAME%", "%Info_Name%", "Title", false, "Title: Title"},
        {"x", "x", "a much longer replacement", true, "a much longer replacement"},
        {"xyxyxy", "y", "<y>", true, "x<y>x<y>x<y>"},
        {"Tools Web?Sites", " ", "-", true, "Tools-Web?Sites"},
        {"a\0b\0c"s, "\0"s, "|", true, "a|b|c"},
        {"\xff\xfe\xff", "\xff", "", false, "\xfe"},
        {"\xc3\xa9\xc3\x89", "\xc3\x89", "E", false, "\xc3\xa9" "E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.source) + " / " + ::testing::PrintToString(c.pattern) +
                     (c.caseSensitive ? " sensitive" : " insensitive"));
        EXPECT_EQ(ReplaceFast(c.source, c.pattern, c.replacement, c.caseSensitive), c.expected);
    }
}

TEST(ReplaceFast, AgreesWithReferenceOnRandomTexts)
{
    std::mt19937 rng(77);
    const std::string alphabet = "aAbB;&\0"s;
    for (int round = 0; round < 3000; ++round) {
        const std::string source = RandomText(rng, alphabet, 100);
        std::string pattern = RandomText(rng, alphabet, 1 + round % 6);
        if (pattern.empty())
            pattern = "&";
        const std::string replacement = RandomText(rng, "xyZ", 9);
        // Even rounds are case-sensitive and odd rounds are not. ReplaceWithFlags is held to the
        // same reference, so the two replacers must agree on every text.
        const bool sensitive = round % 2 == 0;
        SCOPED_TRACE(::testing::PrintToString(source) + " / " + ::testing::PrintToString(pattern) + " -> " +
                     replacement);
        ASSERT_EQ(ReplaceFast(source, pattern, replacement, sensitive),
                  ReferenceReplaceAll(source, pattern, replacement, sensitive));
        ASSERT_EQ(ReplaceWithFlags(source, pattern, replacement, rfReplaceAll | (sensitive ? 0 : rfIgnoreCase)),
                  ReferenceReplaceAll(source, pattern, replacement, sensitive));
    }
}

TEST(ReplaceFast, LargePagesGrowAndShrink)
{
    // Shrinking: 4 MiB of entities.
    std::string page;
    for (int i = 0; i < 200000; ++i)
        page += "x&amp;y &AMP;z";
    const std::string decoded = ReplaceFast(page, "&amp;", "&", false);
    // Each 14-byte repeat holds two 5-byte entities that each shrink to one '&'. Every repeat
    // therefore loses 8 bytes and leaves 2 '&'.
    EXPECT_EQ(decoded.size(), page.size() - 200000u * 8u);
    EXPECT_EQ(decoded.substr(0, 14), "x&y &z" "x&y &z" "x&");
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), '&'), 400000);

    // Growing far beyond the source: every byte becomes 64.
    const std::string source(100000, '#');
    const std::string big(64, '=');
    const std::string grown = ReplaceFast(source, "#", big, true);
    // 100000 bytes each becoming 64 bytes gives 6,400,000 bytes, far beyond the source's size.
    ASSERT_EQ(grown.size(), 6400000u);
    EXPECT_EQ(std::count(grown.begin(), grown.end(), '='), 6400000);
    EXPECT_EQ(ReplaceWithFlags(source, "#", big, rfReplaceAll), grown);
}

TEST(ReplaceFast, ConcurrentCallersDoNotInterfere)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The tag differs per thread and appears in both source and replacement, so any result
        // built from another thread's data would differ from the expected string.
        threads.emplace_back([t, &failures] {
            const std::string tag = "T" + std::to_string(t);
            std::string source;
            for (int i = 0; i < 2000; ++i)
                source += "<p>" + tag + "&nbsp;</p>";
            const std::string expected = ReferenceReplaceAll(source, "&NBSP;", tag, false);
            for (int round = 0; round < 20; ++round) {
                if (ReplaceFast(source, "&NBSP;", tag, false) != expected)
                    ++failures[t];
                // 't<N>&' folds to the tag plus '&'. It is first found right after the 3-byte
                // '<p>', so the one-based answer is 4.
                if (PosNoCaseFrom(source, "t" + std::to_string(t) + "&", static_cast<std::ptrdiff_t>(source.size()),
                                  static_cast<std::ptrdiff_t>(tag.size() + 1), 1) != 4)
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(CopyBytes, CopiesForwardOneByteAtATime)
{
    char dest[8] = "-------";
    CopyBytes("abcdef", dest, 3);
    EXPECT_STREQ(dest, "abc----");

    // A count of 0 must leave everything as it was, even with null pointers.
    CopyBytes(nullptr, nullptr, 0);
    CopyBytes("zz", dest, 0);
    EXPECT_STREQ(dest, "abc----");

    // Destination ahead of an overlapping source repeats the first byte.
    char buf[8] = "abcdefg";
    CopyBytes(buf, buf + 1, 5);
    // Each step reads the byte the step before it wrote, so positions 0 to 5 end as 'a' and only
    // 'g' stays.
    EXPECT_STREQ(buf, "aaaaaag");

    // Destination behind the source is an ordinary shift.
    char back[8] = "abcdefg";
    CopyBytes(back + 2, back, 5);
    // Only the first 5 bytes are written, so the old 'fg' stays at the end.
    EXPECT_STREQ(back, "cdefgfg");
}
