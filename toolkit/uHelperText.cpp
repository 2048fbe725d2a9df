#include "uHelperText.h"

#include "FastStringFuncs.h"
#include "FastStrings.h"
#include "uStrings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::size_t npos = std::string::npos;

// Walked by position so a page full of meta tags costs one pass rather than
// one copy per tag.
std::string MetaContent(const std::string& page, const std::string& word)
{
    static const std::string kStart = "<meta ";
    static const std::string kEnd = ">";
    std::size_t from = 0;
    std::string tag;
    while (ExtractNextTagFrom(page, from, tag, kStart, kEnd))
        if (FindNoCase(tag, word, 0) != npos)
            return Trim(TextAfterUntil(tag, "content=\"", "\""));
    return std::string();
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

namespace {

std::string AnchorUrl(const std::string& linkUrl)
{
    std::string url = linkUrl;
    if (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// The anchor text after the link text that stands at `at`.
std::string AnchorTextAt(const std::string& page, std::size_t at, std::size_t urlSize)
{
    if (at == npos)
        return std::string();
    const std::size_t close = page.find('>', at + urlSize);
    if (close == npos)
        return std::string();
    const std::size_t next = page.find('<', close + 1);
    if (next == npos)
        return std::string();
    return Trim(StripHtmlTags(page.substr(close + 1, next - close - 1)));
}

constexpr uint64_t HashSeed = 14695981039346656037ull;  // FNV-1a, extendable byte by byte
uint64_t HashStep(uint64_t h, char c)
{
    return (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
}

uint32_t Prefix4(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::string GetAnchorText(const std::string& page, const std::string& linkUrl)
{
    const std::string url = AnchorUrl(linkUrl);
    if (url.empty())
        return std::string();
    return AnchorTextAt(page, page.find(url), url.size());
}

std::vector<std::string> GetAnchorTexts(const std::string& page, const std::vector<std::string>& links)
{
    // One search per link would read the page once per link: hours for a
    // page of a few hundred thousand links. Instead the page is walked once;
    // where the first four bytes of some links stand, the bytes that follow
    // are hashed as far as the longest of those links reaches.
    struct TGroup {
        std::vector<std::size_t> lengths;  // ascending, distinct
        std::unordered_multimap<uint64_t, std::size_t> byHash;
    };
    std::vector<std::string> urls(links.size());
    std::vector<std::size_t> first(links.size(), npos);
    std::unordered_map<uint32_t, TGroup> groups;
    std::size_t left = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        urls[i] = AnchorUrl(links[i]);
        const std::string& url = urls[i];
        if (url.size() < 4) {
            if (!url.empty())
                first[i] = page.find(url);
            continue;
        }
        uint64_t h = HashSeed;
        for (char c : url)
            h = HashStep(h, c);
        TGroup& group = groups[Prefix4(url.data())];
        group.byHash.emplace(h, i);
        group.lengths.push_back(url.size());
        ++left;
    }
    for (auto& [key, group] : groups) {
        std::sort(group.lengths.begin(), group.lengths.end());
        group.lengths.erase(std::unique(group.lengths.begin(), group.lengths.end()), group.lengths.end());
    }
    for (std::size_t at = 0; left > 0 && at + 4 <= page.size(); ++at) {
        auto found = groups.find(Prefix4(page.data() + at));
        if (found == groups.end())
            continue;
        const TGroup& group = found->second;
        uint64_t h = HashSeed;
        std::size_t next = 0, k = 0;
        while (next < group.lengths.size() && at + group.lengths[next] <= page.size()) {
            for (; k < group.lengths[next]; ++k)
                h = HashStep(h, page[at + k]);
            auto [from, to] = group.byHash.equal_range(h);
            for (auto it = from; it != to; ++it) {
                const std::size_t i = it->second;
                if (first[i] == npos && urls[i].size() == k && page.compare(at, k, urls[i]) == 0) {
                    first[i] = at;
                    --left;
                }
            }
            ++next;
        }
    }
    std::vector<std::string> texts(links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
        if (!urls[i].empty())
            texts[i] = AnchorTextAt(page, first[i], urls[i].size());
    return texts;
}
