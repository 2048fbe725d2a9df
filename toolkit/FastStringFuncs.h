#pragma once
// Text routines that read downloaded pages as one string with substring
// searches (no HTML tree). Positions are byte positions; delimiters are found
// without regard to ASCII case, and an empty delimiter is never found.
// None keeps state; all are safe on worker threads.
#include <string>
#include <vector>

// 0-based index of the first match of needle at or after `from`, ASCII case
// ignored; npos when there is none or the needle is empty.
std::size_t FindNoCase(const std::string& text, const std::string& needle, std::size_t from);

// Modes of ExtractHtmlPart.
constexpr int hpText = 0;  // the text outside tags
constexpr int hpTags = 1;  // the tags themselves

// Walks the text with a nesting counter over "<" and ">" and keeps the text or
// the tags, then decodes &nbsp; &amp; &lt; &gt; &quot; (in that order, so
// "&amp;lt;" ends as "<").
std::string ExtractHtmlPart(const std::string& html, int mode);
// ExtractHtmlPart in text mode.
std::string StripHtmlTags(const std::string& html);

// The first / last n bytes; the whole text when n exceeds its length, '' when
// n is negative.
std::string LeftChars(const std::string& text, int n);
std::string RightChars(const std::string& text, int n);

// Clears the list and adds one line per delimiter-separated piece: empty pieces
// between delimiters count, a trailing delimiter adds nothing.
void SplitByChar(const std::string& text, char delimiter, std::vector<std::string>& list);
// Same into a new list owned by the caller.
std::vector<std::string> SplitByChar(const std::string& text, char delimiter);

// Cuts the next tag, from the start delimiter through the end delimiter, out of
// source: tag receives it (source case kept), source keeps only what follows.
// False, with tag and source emptied, when no start delimiter is left. A start
// delimiter without an end delimiter after it yields the rest of the source as
// the tag, so a caller looping until False always ends. altStartDelimiter is
// accepted for callers that pass one and takes no part.
bool ExtractNextTag(std::string& source, std::string& tag, const std::string& startDelimiter,
                    const std::string& endDelimiter, const std::string& altStartDelimiter = std::string());

// ExtractNextTag without cutting: looks from `pos` on and, when a tag is
// found, moves `pos` past it (else to the end). Loops over a whole page use
// this, so their time grows with the page, not with its square.
bool ExtractNextTagFrom(const std::string& source, std::size_t& pos, std::string& tag,
                        const std::string& startDelimiter, const std::string& endDelimiter);

// Trimmed text between the first start delimiter and the next end delimiter
// after it; '' when either is missing or nothing lies between.
std::string TextBetween(const std::string& text, const std::string& startDelimiter,
                        const std::string& endDelimiter);

// Trimmed text after the first delimiter up to the second; '' when either is
// missing.
std::string TextAfterUntil(const std::string& text, const std::string& firstDelimiter,
                           const std::string& secondDelimiter);
