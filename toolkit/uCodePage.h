#pragma once
// The code page of a text file the user brings (the links-page template):
// UTF-8 when its bytes are valid UTF-8, else Windows-1252, the code page such
// files are written in on the systems they usually come from. The editor works
// in UTF-8; the file and the pages made from it keep the file's own bytes.
#include <cstddef>
#include <string>
#include <string_view>

enum class TCodePage { Utf8, Windows1252 };

TCodePage DetectCodePage(const std::string& bytes);
bool IsValidUtf8(const std::string& bytes);

// The text in UTF-8. Every Windows-1252 byte has a character, the five unused
// ones included (as the C1 controls of the same number), so converting back
// gives the same bytes.
std::string CodePageToUtf8(const std::string& bytes, TCodePage codePage);
// UTF-8 text in the code page; a character the code page has no byte for goes
// in as a numeric character reference ("&#8364;" style, in decimal), which
// every browser reads whatever the page's charset. UTF-8 passes unchanged.
std::string Utf8ToCodePage(const std::string& text, TCodePage codePage);

// Decodes one UTF-8 sequence at `i`; false (nothing consumed) when invalid:
// overlong forms, surrogates and code points past U+10FFFF count as invalid.
inline bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& c)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    std::size_t len;
    char32_t min;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + len > s.size())
        return false;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char n = byte(i + k);
        if ((n & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (n & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i += len;
    return true;
}
