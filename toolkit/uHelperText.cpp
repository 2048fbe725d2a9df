#include "uHelperText.h"

#include "FastStringFuncs.h"
#include "FastStrings.h"
#include "uStrings.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::size_t npos = std::string::npos;

// The ExtractNextTag loop over "<meta " ... ">" tags, walked by position so a
// page full of meta tags costs one pass rather than one copy per tag.
std::string MetaContent(const std::string& page, const std::string& word)
{
    static const std::string kStart = "<meta ";
    static const std::string kEnd = ">";
    std::size_t from = 0;
    for (;;) {
        const std::size_t start = FindNoCase(page, kStart, from);
        if (start == npos)
            return std::string();
        const std::size_t end = FindNoCase(page, kEnd, start);
        const std::size_t tagEnd = end == npos ? page.size() : end + kEnd.size();
        const std::string tag = page.substr(start, tagEnd - start);
        from = tagEnd;
        if (Trim(tag).empty())
            continue;
        if (FindNoCase(tag, word, 0) != npos)
            return Trim(TextAfterUntil(tag, "content=\"", "\""));
    }
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextAscii(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Splits a URL into the prefixes that GetDomainName drops (lower case, in
// the order they are tested) and the host.
void SplitUrl(const std::string& url, std::string& prefixes, std::string& host)
{
    host = Trim(url);
    prefixes.clear();
    for (std::string_view prefix : {std::string_view("https://"), std::string_view("http://"), std::string_view("www.")}) {
        if (StartsWithNoCase(host, prefix)) {
            host.erase(0, prefix.size());
            prefixes.append(prefix);
        }
    }
    const std::size_t slash = host.find('/');
    if (slash != npos)
        host.erase(slash);
}

}  // namespace

void RemoveHeadSections(std::string& page)
{
    static const std::string kOpen = "<head";
    static const std::string kClose = "</head>";
    // Kept text goes to out and the page is read once, so a page with many
    // head sections costs no more than one pass.
    std::string out;
    std::size_t r = 0;  // first byte of the page not yet taken or cut
    for (;;) {
        // A cut can join the end of out and the page after it into a new
        // "<head", which counts like any other.
        std::size_t open = npos, openInOut = 0;
        for (std::size_t k = 1; k < kOpen.size() && k <= out.size(); ++k) {
            if (out.compare(out.size() - k, k, kOpen, 0, k) == 0 &&
                page.compare(r, kOpen.size() - k, kOpen, k, kOpen.size() - k) == 0) {
                open = r;
                openInOut = k;
                break;
            }
        }
        if (open == npos) {
            open = page.find(kOpen, r);
            if (open == npos)
                break;
        }
        const std::size_t close = page.find(kClose, open + kOpen.size() - openInOut);
        // Without a closing marker after it there is no section to remove, and
        // the text from the "<head" on (often a "<header" tag) stays.
        if (close == npos)
            break;
        out.append(page, r, open - r);
        out.resize(out.size() - openInOut);
        r = close + kClose.size();
    }
    if (r == 0)
        return;
    out.append(page, r, npos);
    page.swap(out);
}

std::string GetMetaDescription(const std::string& page)
{
    const std::string value = MetaContent(page, "description");
    return value.empty() ? std::string("No description") : value;
}

std::string GetMetaKeywords(const std::string& page)
{
    return MetaContent(page, "keywords");
}

std::string UrlDecodeHex(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string result = text;
    for (int code = 32; code <= 125; ++code) {
        // Later passes only ever see escapes that start with "%".
        if (result.find('%') == npos)
            break;
        const char escape[] = {'%', kHex[code >> 4], kHex[code & 15]};
        result = ReplaceFast(result, std::string(escape, 3), std::string(1, static_cast<char>(code)), true);
    }
    return result;
}

std::string GetDomainName(const std::string& url)
{
    std::string prefixes, host;
    SplitUrl(url, prefixes, host);
    return host;
}

std::string GetSiteRoot(const std::string& url)
{
    std::string prefixes, host;
    SplitUrl(url, prefixes, host);
    return prefixes + host;
}

std::string GetAnchorText(const std::string& page, const std::string& linkUrl)
{
    std::string url = linkUrl;
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    if (url.empty())
        return std::string();
    const std::size_t at = page.find(url);
    if (at == npos)
        return std::string();
    const std::size_t close = page.find('>', at + url.size());
    if (close == npos)
        return std::string();
    const std::size_t next = page.find('<', close + 1);
    if (next == npos)
        return std::string();
    return Trim(StripHtmlTags(page.substr(close + 1, next - close - 1)));
}
