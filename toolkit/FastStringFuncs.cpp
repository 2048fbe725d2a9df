/*
 * Implements the page-text routines on top of the byte searches of FastStrings. FindNoCase
 * converts between 0-based positions with npos and the 1-based, 0-for-none positions of
 * PosNoCaseFrom, and the tag and delimiter helpers are built on FindNoCase. ExtractHtmlPart walks
 * the page once with a nesting counter, then decodes five entities with ReplaceFast.
 * ExtractNextTag cuts text from the front of its source, while ExtractNextTagFrom only advances a
 * position.
 */
#include "FastStringFuncs.h"

#include "FastStrings.h"
#include "uStrings.h"

#include <cstddef>

namespace {

constexpr std::size_t npos = std::string::npos;

}  // namespace

std::size_t FindNoCase(const std::string& text, const std::string& needle, std::size_t from)
{
    // An empty needle, or a start at or past the end, finds nothing. This check also keeps from+1
    // within 1..size for PosNoCaseFrom.
    if (needle.empty() || from >= text.size())
        return npos;
    const std::ptrdiff_t pos = PosNoCaseFrom(text, needle, static_cast<std::ptrdiff_t>(text.size()),
                                             static_cast<std::ptrdiff_t>(needle.size()),
                                             static_cast<std::ptrdiff_t>(from) + 1);
    // PosNoCaseFrom answers 1-based: a hit at index 3 comes back as 4 and becomes 3 again here,
    // while 0 means no match.
    return pos > 0 ? static_cast<std::size_t>(pos - 1) : npos;
}

std::string ExtractHtmlPart(const std::string& html, int mode)
{
    if (html.empty())
        return std::string();

    const bool tags = mode == hpTags;
    std::string out;
    out.reserve(html.size());
    // Signed, since a stray ">" drives the count below zero.
    long long depth = 0;
    for (const char c : html) {
        if (c == '<') {
            ++depth;
            if (tags && depth == 1)
                out.push_back(c);
        } else if (c == '>') {
            --depth;
            if (tags && depth == 0)
                out.push_back(c);
        } else if (!tags) {
            // Copying resets the count, so a stray ">" does not hide the text
            // after it.
            if (depth < 1) {
                out.push_back(c);
                depth = 0;
            }
        } else {
            // In tag mode, a negative count left by a stray ">" is reset when text outside tags
            // follows. The next "<" then opens a tag at depth 1 again.
            if (depth > 0)
                out.push_back(c);
            else if (depth < 0)
                depth = 0;
        }
    }

    // Entities are matched ignoring case, and the order matters: "&amp;nbsp;" holds no "&nbsp;" in
    // the first pass and ends as "&nbsp;", not as a space.
    out = ReplaceFast(out, "&nbsp;", " ", false);
    out = ReplaceFast(out, "&amp;", "&", false);
    out = ReplaceFast(out, "&lt;", "<", false);
    out = ReplaceFast(out, "&gt;", ">", false);
    out = ReplaceFast(out, "&quot;", "\"", false);
    return out;
}

std::string StripHtmlTags(const std::string& html)
{
    return ExtractHtmlPart(html, hpText);
}

std::string LeftChars(const std::string& text, int n)
{
    if (n <= 0)
        return std::string();
    // substr clamps a count beyond the end, so LeftChars("abc", 5) gives "abc".
    return text.substr(0, static_cast<std::size_t>(n));
}

std::string RightChars(const std::string& text, int n)
{
    if (n <= 0)
        return std::string();
    const auto count = static_cast<std::size_t>(n);
    // RightChars("abcde", 2) starts at 5-2=3 and gives "de".
    return count >= text.size() ? text : text.substr(text.size() - count);
}

void SplitByChar(const std::string& text, char delimiter, std::vector<std::string>& list)
{
    list.clear();
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == delimiter) {
            // Each delimiter closes a piece, empty ones included: "a,,b" gives "a", "" and "b".
            list.emplace_back(text, pieceStart, i - pieceStart);
            pieceStart = i + 1;
        }
    }
    // Text after the last delimiter, if any, makes the final piece: "a," gives only "a", and an
    // empty text gives an empty list.
    if (pieceStart < text.size())
        list.emplace_back(text, pieceStart, npos);
}

std::vector<std::string> SplitByChar(const std::string& text, char delimiter)
{
    std::vector<std::string> list;
    SplitByChar(text, delimiter, list);
    return list;
}

bool ExtractNextTagFrom(const std::string& source, std::size_t& pos, std::string& tag,
                        const std::string& startDelimiter, const std::string& endDelimiter)
{
    const std::size_t start = pos < source.size() ? FindNoCase(source, startDelimiter, pos) : npos;
    if (start == npos) {
        tag.clear();
        pos = source.size();
        return false;
    }
    // The end delimiter is looked for from the start delimiter on, its own
    // bytes included.
    const std::size_t end = FindNoCase(source, endDelimiter, start);
    // Example: source "x<a>y" with delimiters "<" and ">" gives start 1, end 3, tagEnd 4, tag
    // "<a>" and pos 4.
    const std::size_t tagEnd = end == npos ? source.size() : end + endDelimiter.size();
    tag.assign(source, start, tagEnd - start);
    pos = tagEnd;
    return true;
}

bool ExtractNextTag(std::string& source, std::string& tag, const std::string& startDelimiter,
                    const std::string& endDelimiter, const std::string& /*altStartDelimiter*/)
{
    std::size_t pos = 0;
    if (!ExtractNextTagFrom(source, pos, tag, startDelimiter, endDelimiter)) {
        source.clear();
        return false;
    }
    // Removes the text before the tag and the tag itself, leaving only what follows.
    source.erase(0, pos);
    return true;
}

std::string TextBetween(const std::string& text, const std::string& startDelimiter,
                        const std::string& endDelimiter)
{
    const std::size_t start = FindNoCase(text, startDelimiter, 0);
    if (start == npos)
        return std::string();
    // Example: "<b> hi </b>" with "<b>" and "</b>" gives after 3 and end 7, so the span " hi "
    // trims to "hi".
    const std::size_t after = start + startDelimiter.size();
    const std::size_t end = FindNoCase(text, endDelimiter, after);
    // An end delimiter right after the start delimiter means nothing lies between, which also
    // gives an empty string.
    if (end == npos || end == after)
        return std::string();
    return Trim(text.substr(after, end - after));
}

std::string TextAfterUntil(const std::string& text, const std::string& firstDelimiter,
                           const std::string& secondDelimiter)
{
    const std::size_t first = FindNoCase(text, firstDelimiter, 0);
    if (first == npos)
        return std::string();
    const std::size_t after = first + firstDelimiter.size();
    const std::size_t second = FindNoCase(text, secondDelimiter, after);
    if (second == npos)
        return std::string();
    return Trim(text.substr(after, second - after));
}
