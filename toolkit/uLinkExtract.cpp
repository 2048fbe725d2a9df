#include "uLinkExtract.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "uHelperText.h"
#include "uStrings.h"

#include <memory>
#include <unordered_set>

const char* const LinkPattern =
    "(?i)((HTTP|HTTPS)://|www\\.)([\\w\\d\\-]+(\\.[\\w\\d\\-]+)+)(:\\d\\d?\\d?\\d?\\d?)?(((/[%+\\w\\d\\-\\\\\\.]*)+)*)";

namespace {
// A long run of slashes makes the nested repeats of the pattern recurse deeply
// in the JIT code; the default 32 KiB stack gives up after about a thousand.
constexpr size_t kJitStackStart = 64 * 1024;
constexpr size_t kJitStackMax = 64 * 1024 * 1024;

struct TCompiledPattern {
    pcre2_code* code = nullptr;
    bool jit = false;
    TCompiledPattern()
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // 8-bit without UTF: pages that are not valid UTF-8 must still match,
        // and \w stays ASCII.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(LinkPattern), PCRE2_ZERO_TERMINATED, 0, &error,
                             &offset, nullptr);
        if (code)
            jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    }
    ~TCompiledPattern() { pcre2_code_free(code); }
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
    if (!pattern.code)
        return;
    const std::string own = GetDomainName(ownUrl);

    std::unordered_set<std::string> seen;
    for (const auto& entry : list)
        seen.insert(LowerCaseAscii(entry));

    TMatchState state(pattern.code);
    if (!state.data)
        return;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(page.data());
    PCRE2_SIZE start = 0;
    while (start <= page.size()) {
        int rc = pcre2_match(pattern.code, subject, page.size(), start, 0, state.data, state.context);
        if (rc < 0)
            break;  // no further match, or a limit hit: keep what was found
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
        PCRE2_SIZE from = ovector[0], to = ovector[1];
        // The pattern cannot match empty text, but never loop in place.
        start = to > from ? to : from + 1;

        std::string link = Trim(page.substr(from, to - from));
        if (!own.empty() && link.find(own) != std::string::npos)
            continue;
        if (EndsWith(link, GetDomainName(link)))
            link += '/';
        if (!LooksLikePage(link))
            continue;
        if (seen.insert(LowerCaseAscii(link)).second)
            list.push_back(link);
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
