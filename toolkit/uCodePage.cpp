/*
 * Converts text between UTF-8 and Windows-1252 bytes. Reading maps each byte through kHigh, or
 * straight to the code point of the same number, and encodes it with AppendUtf8. Writing decodes
 * each UTF-8 sequence with DecodeUtf8 and maps it back with Windows1252Byte, falling back to a
 * decimal character reference. Detection is only a validity test: text that decodes fully as UTF-8
 * is taken as UTF-8.
 */
#include "uCodePage.h"

#include <cstdint>

namespace {
// Windows-1252 bytes 0x80..0x9F; the unused ones map to the C1 control of the
// same number so that they survive a round trip.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one code point in one to four bytes, chosen by its range; for 0xE9, 0xC0|3 and 0x80|0x29
// give 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int Windows1252Byte(char32_t c)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; the rest are searched in
    // kHigh, and -1 means the code page has no byte for them.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c)
            return 0x80 + k;
    return -1;
}
}

bool IsValidUtf8(const std::string& bytes)
{
    char32_t c;
    for (size_t i = 0; i < bytes.size();)
        if (!DecodeUtf8(bytes, i, c))
            return false;
    return true;
}

TCodePage DetectCodePage(const std::string& bytes)
{
    return IsValidUtf8(bytes) ? TCodePage::Utf8 : TCodePage::Windows1252;
}

std::string CodePageToUtf8(const std::string& bytes, TCodePage codePage)
{
    if (codePage == TCodePage::Utf8)
        return bytes;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b));
    }
    return out;
}

std::string Utf8ToCodePage(const std::string& text, TCodePage codePage)
{
    if (codePage == TCodePage::Utf8)
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        if (!DecodeUtf8(text, i, c)) {
            // Not UTF-8 to begin with: the byte is kept as it is.
            out += text[i++];
            continue;
        }
        // A -1 sends the character out in decimal, so U+0100 becomes "&#256;".
        int b = Windows1252Byte(c);
        if (b >= 0)
            out += static_cast<char>(b);
        else
            out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    }
    return out;
}
