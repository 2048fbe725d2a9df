/*
 * Checks code page detection and conversion. Byte strings that form well-formed UTF-8 are detected
 * as UTF-8 and anything else as Windows-1252. Converting to UTF-8 and back restores every non-zero
 * byte. Characters a code page cannot hold come back as numeric character references.
 */
#include "uCodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, EveryWindows1252ByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    ASSERT_EQ(DetectCodePage(all), TCodePage::Windows1252);
    const std::string utf8 = CodePageToUtf8(all, TCodePage::Windows1252);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToCodePage(utf8, TCodePage::Windows1252), all);
}

TEST(CodePage, ConvertsAndDetects)
{
    struct TCase {
        const char* what;
        std::string bytes;
        TCodePage detected;
        std::string utf8;
    };
    // Each input is converted with the page detected for it, so a wrong detection shows up as a
    // wrong result. Malformed UTF-8 is taken as Windows-1252, and each of its bytes becomes its
    // own character.
    const TCase cases[] = {
        {"ascii", "plain <b>text</b>", TCodePage::Utf8, "plain <b>text</b>"},
        {"utf-8", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D", TCodePage::Utf8, "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"e acute", "caf\xE9", TCodePage::Windows1252, "caf\xC3\xA9"},
        {"curly quotes", "\x93q\x94", TCodePage::Windows1252, "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"euro", "\x80", TCodePage::Windows1252, "\xE2\x82\xAC"},
        {"overlong slash", "\xC0\xAF", TCodePage::Windows1252, "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", TCodePage::Windows1252, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"cut sequence", "ab\xE2\x82", TCodePage::Windows1252, "ab\xC3\xA2\xE2\x80\x9A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetectCodePage(c.bytes), c.detected);
        EXPECT_EQ(CodePageToUtf8(c.bytes, DetectCodePage(c.bytes)), c.utf8);
    }
}

TEST(CodePage, CharactersTheCodePageLacksBecomeReferences)
{
    EXPECT_EQ(Utf8ToCodePage("\xE6\x97\xA5 \xC3\xA9 \xF0\x9F\x98\x80", TCodePage::Windows1252),
              "&#26085; \xE9 &#128512;");
    EXPECT_EQ(Utf8ToCodePage("\xE6\x97\xA5", TCodePage::Utf8), "\xE6\x97\xA5");
}
