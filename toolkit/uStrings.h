#pragma once
// Small text routines with the semantics the rest of the system expects:
// blanks and control characters count as white space (as Delphi's Trim),
// case folding touches ASCII letters only.
#include <stdexcept>
#include <string>
#include <string_view>

std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string LowerCaseAscii(std::string s);
std::string UpperCaseAscii(std::string s);
bool SameTextAscii(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// The key under which URLs of list rows and of worker results are matched:
// ASCII letters lower-cased, then trimmed.
std::string UrlMatchKey(const std::string& url);
// Each byte of `chars` found in `value` as %XX (upper-case hex); the rest as it is.
std::string PercentEncodeChars(const std::string& value, std::string_view chars);

// An optional sign and decimal digits that fit an int; nothing else (no
// blanks, no hex). False leaves `value` unchanged.
bool WholeNumber(const std::string& text, int& value);

// A text that is not a whole number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal (or "$"/"0x" hexadecimal) integer with optional leading blanks and
// sign; anything else, or a value beyond 32 bits, throws EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);

// A TCP port: 1 to 5 decimal digits, 1..65535; nothing else (no blanks, no
// sign). False leaves `port` unchanged.
bool PortNumber(const std::string& text, int& port);
