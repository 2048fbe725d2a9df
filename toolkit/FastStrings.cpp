#include "FastStrings.h"

#include <array>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Built by the compiler, so it is in place before any static initializer of
// another module could search with it, and read-only for every thread. Only
// ASCII letters fold: a single-byte code page table applied to UTF-8 would make
// different characters compare equal.
constexpr std::array<unsigned char, 256> BuildUpperCaseTable()
{
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<unsigned char>(b);
    for (int b = 'a'; b <= 'z'; ++b)
        t[b] = static_cast<unsigned char>(b - 'a' + 'A');
    return t;
}

constinit const std::array<unsigned char, 256> kUpperCase = BuildUpperCaseTable();

const unsigned char* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

struct TSame {
    unsigned char operator()(unsigned char c) const { return c; }
};
struct TUpper {
    unsigned char operator()(unsigned char c) const { return kUpperCase[c]; }
};

template <class Fold>
void FillSkipTable(const char* pattern, std::size_t m, TSkipTable& table, Fold fold)
{
    if (m == 0)
        throw std::invalid_argument("BufferLen is 0");
    // Tables hold 32-bit shifts; longer patterns shift by at most this much,
    // which only costs speed.
    const std::int32_t full = m > 0x7fffffff ? 0x7fffffff : static_cast<std::int32_t>(m);
    for (auto& e : table)
        e = full;
    const unsigned char* p = Bytes(pattern);
    for (std::size_t i = 0; i + 1 < m; ++i) {
        std::size_t shift = m - 1 - i;
        table[fold(p[i])] = shift > 0x7fffffff ? 0x7fffffff : static_cast<std::int32_t>(shift);
    }
    if (m == 1)
        table[fold(p[0])] = 0;
}

template <class Fold>
const char* Horspool(const char* buffer, const char* pattern, std::size_t n, std::size_t m,
                     const TSkipTable& table, Fold fold)
{
    if (m == 0 || buffer == nullptr || pattern == nullptr || m > n)
        return nullptr;
    const unsigned char* b = Bytes(buffer);
    const unsigned char* p = Bytes(pattern);
    const std::size_t last = m - 1;
    const unsigned char pLast = fold(p[last]);
    std::size_t e = last;  // index of the byte under the pattern's last byte
    while (e < n) {
        const unsigned char c = fold(b[e]);
        if (c == pLast) {
            std::size_t k = 1;
            while (k < m && fold(b[e - k]) == fold(p[last - k]))
                ++k;
            if (k == m)
                return buffer + (e - last);
        }
        // A table that does not belong to this pattern could hold 0 or less
        // here; always moving on keeps the scan finite.
        const std::int32_t shift = table[c];
        e += shift > 0 ? static_cast<std::size_t>(shift) : 1u;
    }
    return nullptr;
}

// Same first match as the Horspool search, found 16 positions at a time: a
// window is compared only where its first and last bytes already agree. Over
// page text the Horspool shifts stay short (a URL pattern shares most of its
// letters with the page), so this is several times faster.
template <bool NoCase>
const char* ScanSearch(const char* buffer, std::size_t n, const char* pattern, std::size_t m)
{
    if (m == 0 || m > n)
        return nullptr;
    const unsigned char* b = Bytes(buffer);
    const unsigned char* p = Bytes(pattern);
    auto fold = [](unsigned char c) { return NoCase ? kUpperCase[c] : c; };
    auto matchAt = [&](std::size_t i) {
        if constexpr (NoCase) {
            for (std::size_t k = 0; k < m; ++k)
                if (kUpperCase[b[i + k]] != kUpperCase[p[k]])
                    return false;
            return true;
        } else {
            return std::memcmp(b + i, p, m) == 0;
        }
    };
    const std::size_t lastStart = n - m;  // windows start at 0..lastStart
    std::size_t i = 0;
#if defined(__SSE2__)
    // Both cases of the first and the last pattern byte (the same byte twice
    // for anything that is not an ASCII letter).
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    const unsigned char f = fold(p[0]), l = fold(p[m - 1]);
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(f));
    const __m128i f2 = _mm_set1_epi8(static_cast<char>(NoCase ? lower(f) : f));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(l));
    const __m128i l2 = _mm_set1_epi8(static_cast<char>(NoCase ? lower(l) : l));
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + m - 1));
        __m128i hitA = _mm_cmpeq_epi8(a, f1);
        __m128i hitZ = _mm_cmpeq_epi8(z, l1);
        if constexpr (NoCase) {
            hitA = _mm_or_si128(hitA, _mm_cmpeq_epi8(a, f2));
            hitZ = _mm_or_si128(hitZ, _mm_cmpeq_epi8(z, l2));
        }
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hitA, hitZ)));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matchAt(at))
                return buffer + at;
            mask &= mask - 1;
        }
    }
#endif
    const unsigned char first = fold(p[0]);
    for (; i <= lastStart; ++i)
        if (fold(b[i]) == first && matchAt(i))
            return buffer + i;
    return nullptr;
}

// Result capacity of the replace routines: room for every byte of the source
// replaced when the replacement is the longer text. False when the estimate
// overflows.
bool EstimateCapacity(std::size_t srcLen, std::size_t patLen, std::size_t repLen, std::size_t& cap)
{
    if (repLen <= patLen) {
        cap = srcLen;
        return true;
    }
    std::size_t product;
    if (__builtin_mul_overflow(srcLen, repLen, &product))
        return false;
    cap = product / patLen;
    return true;
}

}  // namespace

const unsigned char* const UpperCaseTable = kUpperCase.data();

void MakeSkipTable(const char* pattern, std::size_t patternLen, TSkipTable& table)
{
    FillSkipTable(pattern, patternLen, table, TSame{});
}

void MakeSkipTableNoCase(const char* pattern, std::size_t patternLen, TSkipTable& table)
{
    FillSkipTable(pattern, patternLen, table, TUpper{});
}

const char* SkipSearch(const char* buffer, const char* pattern, std::size_t bufferLen,
                       std::size_t patternLen, const TSkipTable& table)
{
    return Horspool(buffer, pattern, bufferLen, patternLen, table, TSame{});
}

const char* SkipSearchNoCase(const char* buffer, const char* pattern, std::size_t bufferLen,
                             std::size_t patternLen, const TSkipTable& table)
{
    return Horspool(buffer, pattern, bufferLen, patternLen, table, TUpper{});
}

std::ptrdiff_t PosNoCaseFrom(const std::string& source, const std::string& pattern,
                             std::ptrdiff_t sourceLen, std::ptrdiff_t patternLen,
                             std::ptrdiff_t start)
{
    if (patternLen < 1 || patternLen > sourceLen)
        return 0;
    // Lengths beyond the strings would read past them.
    const auto srcSize = static_cast<std::ptrdiff_t>(source.size());
    const auto patSize = static_cast<std::ptrdiff_t>(pattern.size());
    if (sourceLen > srcSize)
        sourceLen = srcSize;
    if (patternLen > patSize)
        patternLen = patSize;
    if (patternLen < 1 || patternLen > sourceLen)
        return 0;
    if (start < 1 || start > sourceLen)
        return 0;

    const char* from = source.data() + (start - 1);
    const char* hit = ScanSearch<true>(from, static_cast<std::size_t>(sourceLen - (start - 1)), pattern.data(),
                                       static_cast<std::size_t>(patternLen));
    return hit ? (hit - source.data()) + 1 : 0;
}

std::string ReplaceWithFlags(const std::string& source, const std::string& pattern,
                             const std::string& replacement, int flags)
{
    if (source.empty() || pattern.empty() || pattern.size() > source.size())
        return source;

    // Matches are found in the search copies and text is taken from the
    // source, so unreplaced text keeps its case. Folding keeps every length.
    std::string upperSource, upperPattern;
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    if (ignoreCase) {
        upperSource = source;
        upperPattern = pattern;
        for (char& c : upperSource)
            c = static_cast<char>(kUpperCase[static_cast<unsigned char>(c)]);
        for (char& c : upperPattern)
            c = static_cast<char>(kUpperCase[static_cast<unsigned char>(c)]);
    }
    const std::string& hay = ignoreCase ? upperSource : source;
    const std::string& needle = ignoreCase ? upperPattern : pattern;

    std::size_t capacity;
    if (!EstimateCapacity(source.size(), pattern.size(), replacement.size(), capacity))
        capacity = source.size();
    if (capacity > source.size() * 10)
        capacity = source.size() * 10;

    std::string result;
    result.reserve(capacity);
    const std::size_t lastStart = source.size() - pattern.size();
    std::size_t from = 0;
    for (;;) {
        const std::size_t match = hay.find(needle, from);
        if (match == std::string::npos)
            break;
        const std::size_t need = result.size() + (match - from) + replacement.size();
        if (need > capacity) {
            capacity = need + need / 2;
            result.reserve(capacity);
        }
        result.append(source, from, match - from);
        result.append(replacement);
        from = match + pattern.size();
        if ((flags & rfReplaceAll) == 0 || from > lastStart)
            break;
    }
    result.append(source, from, std::string::npos);
    return result;
}

std::string ReplaceFast(const std::string& source, const std::string& pattern,
                        const std::string& replacement, bool caseSensitive)
{
    if (source.empty() || pattern.empty())
        return source;

    std::size_t capacity;
    if (!EstimateCapacity(source.size(), pattern.size(), replacement.size(), capacity) || capacity == 0)
        capacity = (source.size() + replacement.size()) + (source.size() + replacement.size()) / 2;

    std::string result;
    result.reserve(capacity);
    const char* rest = source.data();
    const char* const end = source.data() + source.size();
    const std::size_t m = pattern.size();
    while (static_cast<std::size_t>(end - rest) >= m) {
        const std::size_t left = static_cast<std::size_t>(end - rest);
        const char* hit = caseSensitive ? ScanSearch<false>(rest, left, pattern.data(), m)
                                        : ScanSearch<true>(rest, left, pattern.data(), m);
        if (!hit)
            break;
        const std::size_t gap = static_cast<std::size_t>(hit - rest);
        const std::size_t need = result.size() + gap + replacement.size();
        if (need > capacity) {
            // Grow by half, but never by less than the bytes about to be written.
            capacity = capacity + capacity / 2;
            if (capacity < need)
                capacity = need + need / 2;
            result.reserve(capacity);
        }
        result.append(rest, gap);
        result.append(replacement);
        rest = hit + m;
    }
    result.append(rest, static_cast<std::size_t>(end - rest));
    return result;
}

void CopyBytes(const void* source, void* destination, std::size_t count)
{
    const unsigned char* s = static_cast<const unsigned char*>(source);
    unsigned char* d = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < count; ++i)
        d[i] = s[i];
}
