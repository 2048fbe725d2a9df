#include "uLinkExtract.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "uHelperText.h"
#include "uStrings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

const char* const LinkPattern =
    "(?i)((HTTP|HTTPS)://|www\\.)([\\w\\d\\-]+(\\.[\\w\\d\\-]+)+)(:\\d\\d?\\d?\\d?\\d?)?(((/[%+\\w\\d\\-\\\\\\.]*)+)*)";

namespace {
// A long run of slashes makes the nested repeats of the pattern recurse deeply
// in the JIT code; the default 32 KiB stack gives up after about a thousand.
constexpr size_t kJitStackStart = 64 * 1024;
constexpr size_t kJitStackMax = 64 * 1024 * 1024;

pcre2_code* CompileLinkPattern(uint32_t options)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // 8-bit without UTF: pages that are not valid UTF-8 must still match,
    // and \w stays ASCII.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(LinkPattern), PCRE2_ZERO_TERMINATED, options,
                                     &error, &offset, nullptr);
    if (code)
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

struct TCompiledPattern {
    pcre2_code* code = nullptr;
    // The same pattern anchored when compiled: an anchored match asked for at
    // match time would bypass the JIT code and crawl on hostile pages.
    pcre2_code* anchored = nullptr;
    TCompiledPattern() : code(CompileLinkPattern(0)), anchored(CompileLinkPattern(PCRE2_ANCHORED)) {}
    ~TCompiledPattern()
    {
        pcre2_code_free(code);
        pcre2_code_free(anchored);
    }
};

const TCompiledPattern& Pattern()
{
    static const TCompiledPattern pattern;  // compiled once; matching is thread-safe
    return pattern;
}

struct TMatchState {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    explicit TMatchState(const pcre2_code* code)
    {
        data = pcre2_match_data_create_from_pattern(code, nullptr);
        context = pcre2_match_context_create(nullptr);
        stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        if (context && stack)
            pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~TMatchState()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first place at or after `from` where the pattern can begin a match.
size_t NextLinkStart(const std::string& page, size_t from)
{
    const std::string_view text(page);
    for (size_t i = from; i < page.size(); ++i) {
        char c = page[i];
        if ((c == 'h' || c == 'H') &&
            (StartsWithNoCase(text.substr(i), "http://") || StartsWithNoCase(text.substr(i), "https://")))
            return i;
        if ((c == 'w' || c == 'W') && StartsWithNoCase(text.substr(i), "www."))
            return i;
    }
    return std::string::npos;
}

// The end of the run of characters a link can hold, from a link start on.
size_t SkipLinkCharacters(const std::string& page, size_t at)
{
    size_t i = page.find_first_of(":.", at);  // past "http:" or "www."
    i = i == std::string::npos ? page.size() : i + 1;
    while (i < page.size()) {
        unsigned char c = static_cast<unsigned char>(page[i]);
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && (c == 0 || !std::strchr("_-.:/%+\\", c)))
            break;
        ++i;
    }
    return std::max(i, at + 1);
}

bool LooksLikePage(const std::string& link)
{
    for (const char* ext : {".html", ".htm", ".php", ".asp", ".chm"})
        if (link.find(ext) != std::string::npos)
            return true;
    return !link.empty() && link.back() == '/';
}
}

void ExtractExternalLinks(const std::string& page, const std::string& ownUrl, std::vector<std::string>& list)
{
    const TCompiledPattern& pattern = Pattern();
    if (!pattern.code || !pattern.anchored)
        return;
    const std::string own = GetDomainName(ownUrl);

    std::unordered_set<std::string> seen;
    for (const auto& entry : list)
        seen.insert(LowerCaseAscii(entry));

    TMatchState state(pattern.code);
    if (!state.data)
        return;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(page.data());
    auto take = [&](PCRE2_SIZE from, PCRE2_SIZE to) {
        std::string link = Trim(page.substr(from, to - from));
        if (!own.empty() && link.find(own) != std::string::npos)
            return;
        if (EndsWith(link, GetDomainName(link)))
            link += '/';
        if (!LooksLikePage(link))
            return;
        if (seen.insert(LowerCaseAscii(link)).second)
            list.push_back(link);
    };
    // Matches at `at` (anchored or not); the match's end, or npos when there
    // is none, or npos with `failed` set when a limit was hit.
    auto match = [&](PCRE2_SIZE at, bool anchored, bool& failed) -> PCRE2_SIZE {
        failed = false;
        int rc = pcre2_match(anchored ? pattern.anchored : pattern.code, subject, page.size(), at, 0, state.data,
                             state.context);
        if (rc < 0) {
            failed = rc != PCRE2_ERROR_NOMATCH;
            return std::string::npos;
        }
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
        take(ovector[0], ovector[1]);
        // The pattern cannot match empty text, but never loop in place.
        return ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
    };

    PCRE2_SIZE start = 0;
    while (start <= page.size()) {
        bool failed = false;
        PCRE2_SIZE next = match(start, false, failed);
        if (next != std::string::npos) {
            start = next;
            continue;
        }
        if (!failed)
            break;
        // A limit was hit somewhere ahead (a pathological run such as millions
        // of "/"). Try the places where a link can start one at a time, and
        // step over the link characters of the one that fails, so the links
        // after it are still found and the scan stays linear.
        PCRE2_SIZE resume = std::string::npos;
        for (size_t at = NextLinkStart(page, start); at != std::string::npos; at = NextLinkStart(page, at + 1)) {
            next = match(at, true, failed);
            if (next != std::string::npos) {
                resume = next;
                break;
            }
            if (failed) {
                resume = SkipLinkCharacters(page, at);
                break;
            }
        }
        if (resume == std::string::npos)
            break;
        start = resume;
    }
}

int CountExternalLinks(const std::string& page, const std::string& ownUrl)
{
    std::vector<std::string> links;
    ExtractExternalLinks(page, ownUrl, links);
    return static_cast<int>(links.size());
}

int CountAllLinks(const std::string& page)
{
    return CountExternalLinks(page, "abcd1234zxcv");
}
