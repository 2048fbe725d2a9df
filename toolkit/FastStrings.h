#pragma once
// Search and replace over whole downloaded pages and URL templates.
//
// Byte strings throughout; positions handed to or returned by PosNoCaseFrom are
// 1-based with 0 for "not found". Case is folded for ASCII letters only, so two
// different UTF-8 characters never compare equal and lengths never change.
// Every routine is re-entrant: tables and buffers are per call, and the
// upper-case table below is fixed before the program runs any code.
#include <cstddef>
#include <cstdint>
#include <string>

// Entry b is the upper-case form of byte b ("a".."z" to "A".."Z"; every other
// byte maps to itself).
extern const unsigned char* const UpperCaseTable;

// Horspool shift per byte value for one pattern.
using TSkipTable = std::int32_t[256];

// Fills the table for the pattern; throws std::invalid_argument("BufferLen is 0")
// for an empty pattern.
void MakeSkipTable(const char* pattern, std::size_t patternLen, TSkipTable& table);
// Same, indexed by the upper-case image of each pattern byte.
void MakeSkipTableNoCase(const char* pattern, std::size_t patternLen, TSkipTable& table);

// First byte of the first match of the pattern in the buffer, or nullptr.
// The table must come from MakeSkipTable of the same pattern. An empty pattern
// is never found.
const char* SkipSearch(const char* buffer, const char* pattern, std::size_t bufferLen,
                       std::size_t patternLen, const TSkipTable& table);
// Same without regard to ASCII case; the table comes from MakeSkipTableNoCase.
const char* SkipSearchNoCase(const char* buffer, const char* pattern, std::size_t bufferLen,
                             std::size_t patternLen, const TSkipTable& table);

// 1-based position of the first case-insensitive match at or after start, or 0.
// The lengths are the caller's (normally the two strings' sizes); they are
// clamped to the strings, and a start below 1 or past the end gives 0.
std::ptrdiff_t PosNoCaseFrom(const std::string& source, const std::string& pattern,
                             std::ptrdiff_t sourceLen, std::ptrdiff_t patternLen,
                             std::ptrdiff_t start);

// Flags of ReplaceWithFlags.
constexpr int rfReplaceAll = 1;  // every occurrence, else only the first
constexpr int rfIgnoreCase = 2;

// Replaces the first (or with rfReplaceAll every) non-overlapping occurrence.
// An empty pattern, or one longer than the source, leaves the source unchanged.
std::string ReplaceWithFlags(const std::string& source, const std::string& pattern,
                             const std::string& replacement, int flags);

// Replaces every non-overlapping occurrence; an empty pattern changes nothing.
std::string ReplaceFast(const std::string& source, const std::string& pattern,
                        const std::string& replacement, bool caseSensitive);

// Copies count bytes forward, one at a time (an overlapping destination ahead
// of the source repeats the leading bytes). A count of 0 copies nothing.
void CopyBytes(const void* source, void* destination, std::size_t count);
