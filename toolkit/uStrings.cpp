/*
 * ASCII-only string helpers: trimming, case mapping and comparison, strict decimal parsing, an
 * integer parse that throws EConvertError, percent-encoding of chosen characters and a port check.
 * Case is mapped only for A-Z and a-z, so other bytes, UTF-8 included, pass through unchanged.
 */
#include "uStrings.h"

#include <cctype>
#include <climits>

namespace {
// Every control character and the blank count as trimmable; bytes above 127 never do.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}

std::string TrimLeft(const std::string& s)
{
    size_t b = 0;
    while (b < s.size() && IsTrimmed(s[b]))
        ++b;
    return s.substr(b);
}

std::string TrimRight(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && IsTrimmed(s[e - 1]))
        --e;
    return s.substr(0, e);
}

std::string Trim(const std::string& s)
{
    return TrimLeft(TrimRight(s));
}

std::string LowerCaseAscii(std::string s)
{
    for (char& c : s)
        c = Lower(c);
    return s;
}

std::string UpperCaseAscii(std::string s)
{
    for (char& c : s)
        c = Upper(c);
    return s;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool WholeNumber(const std::string& text, int& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A sign alone or empty text has no digits and fails here.
    if (i == text.size())
        return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
        // Stop before a long digit run could overflow.
        if (n > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    // INT_MAX + 1 passes the loop so that "-2147483648" parses; unsigned or with a plus it fails
    // the range test.
    n = negative ? -n : n;
    if (n > INT_MAX || n < INT_MIN)
        return false;
    value = static_cast<int>(n);
    return true;
}

int StrToInt(const std::string& text)
{
    auto fail = [&]() -> int { throw EConvertError("'" + text + "' is not a valid integer value"); };
    size_t i = 0;
    // Only blanks are skipped, and only in front; a trailing blank or one after the sign makes the
    // text invalid.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    // A "$" or "0x"/"0X" after the sign switches to hex, so "-$1F" gives -31.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return fail();
        // Checking after each digit keeps value far from long long overflow however many digits
        // follow; "$80000000" reaches 2147483648, passes, then fails the range test unless
        // negative.
        value = value * base + digit;
        if (value > static_cast<long long>(INT_MAX) + 1)
            return fail();
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return fail();
    return static_cast<int>(value);
}

std::string PercentEncodeChars(const std::string& value, std::string_view chars)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Only listed characters are encoded, as two uppercase hex digits of the unsigned byte.
        if (chars.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string UrlMatchKey(const std::string& url)
{
    return Trim(LowerCaseAscii(url));
}

bool PortNumber(const std::string& text, int& port)
{
    // At most five characters, so value cannot overflow; leading zeros such as "08080" are
    // accepted.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}
