#include "uStrings.h"

namespace {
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
