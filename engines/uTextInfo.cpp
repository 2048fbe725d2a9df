#include "uTextInfo.h"

#include "uCodePage.h"
#include "uHelper.h"
#include "uStrings.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <stdexcept>

namespace {

// The character table used for letters beyond ASCII. C.UTF-8 is built into
// the C library here; without it only ASCII letters count.
locale_t LetterLocale()
{
    static const locale_t loc = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
                return l;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return loc;
}

bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the UTF-8 character starting at text[pos] is a letter; `length`
// receives its byte length (1 for a byte that starts no valid character).
// The ASCII case comes first and inline: pages are mostly ASCII.
inline bool LetterAt(std::string_view text, std::size_t pos, std::size_t& length)
{
    const auto c = static_cast<unsigned char>(text[pos]);
    length = 1;
    if (c < 0x80)
        return IsAsciiLetter(c);
    std::size_t next = pos;
    char32_t cp;
    if (!DecodeUtf8(text, next, cp))
        return false;
    length = next - pos;
    const locale_t loc = LetterLocale();
    return loc && ::iswalpha_l(static_cast<wint_t>(cp), loc);
}

// Calls f(start, length) for every word of the text, in order.
template <class F>
void ForEachWord(std::string_view text, F&& f)
{
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        std::size_t len;
        if (!LetterAt(text, pos, len)) {
            pos += len;
            continue;
        }
        const std::size_t start = pos;
        pos += len;
        while (pos < size && LetterAt(text, pos, len))
            pos += len;
        f(start, pos - start);
    }
}

std::uint32_t WordHash(std::string_view word)
{
    std::uint32_t h = 2166136261u;
    for (char c : word)
        h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 16777619u;
    return h;
}

// Finds a word's entry in a word-count list, ASCII case ignored. An open
// table of small slots: one probe usually touches one slot and one entry,
// which keeps counting fast on pages with very many distinct words.
class TWordIndex {
public:
    explicit TWordIndex(TWordCountList& counts) : counts_(counts)
    {
        Grow(std::max<std::size_t>(64, counts.size() * 2));
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const std::uint32_t h = WordHash(counts[i].Word);
            Slot& slot = Probe(counts[i].Word, h);
            if (slot.Entry == 0)
                Occupy(slot, h, i);
        }
    }

    // Counts one occurrence of the word, adding an entry on its first one:
    // in the form seen, or ASCII lower-cased with `lower`.
    void Add(std::string_view word, bool lower = false)
    {
        const std::uint32_t h = WordHash(word);
        Slot& slot = Probe(word, h);
        if (slot.Entry != 0) {
            ++counts_[slot.Entry - 1].Count;
            return;
        }
        std::string entry(word);
        if (lower)
            for (char& c : entry)
                c = LowerAscii(c);
        counts_.push_back({std::move(entry), 1});
        Occupy(slot, h, counts_.size() - 1);
    }

private:
    struct Slot {
        std::uint32_t Hash = 0;
        std::uint32_t Entry = 0;  // index + 1; 0 = free
    };

    Slot& Probe(std::string_view word, std::uint32_t h)
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.Entry == 0 || (slot.Hash == h && SameTextAscii(counts_[slot.Entry - 1].Word, word)))
                return slot;
        }
    }

    void Occupy(Slot& slot, std::uint32_t h, std::size_t index)
    {
        slot.Hash = h;
        slot.Entry = static_cast<std::uint32_t>(index + 1);
        if (++used_ * 2 > slots_.size())
            Grow(slots_.size() * 2);
    }

    void Grow(std::size_t wanted)
    {
        std::size_t size = 64;
        while (size < wanted)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(slots_);
        const std::size_t mask = size - 1;
        for (const Slot& s : old) {
            if (s.Entry == 0)
                continue;
            std::size_t i = s.Hash & mask;
            while (slots_[i].Entry != 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    TWordCountList& counts_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Overlapping occurrences of a pattern in a text fed one character at a
// time, in linear time and without holding the text.
class TOverlapCounter {
public:
    explicit TOverlapCounter(std::string pattern) : pattern_(std::move(pattern)), border_(pattern_.size(), 0)
    {
        for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
            while (k > 0 && pattern_[i] != pattern_[k])
                k = border_[k - 1];
            if (pattern_[i] == pattern_[k])
                ++k;
            border_[i] = k;
        }
    }

    void Feed(char c)
    {
        if (pattern_.empty())
            return;
        while (k_ > 0 && c != pattern_[k_])
            k_ = border_[k_ - 1];
        if (c == pattern_[k_])
            ++k_;
        if (k_ == pattern_.size()) {
            ++found_;
            k_ = border_[k_ - 1];
        }
    }

    int Found() const { return found_; }

private:
    std::string pattern_;
    std::vector<std::size_t> border_;
    std::size_t k_ = 0;
    int found_ = 0;
};

// Feeds the text's words to the counter as GetKeywordFrequency joins them:
// ASCII lower-cased, single blanks between.
void FeedJoinedWord(TOverlapCounter& counter, std::string_view word, bool first)
{
    if (!first)
        counter.Feed(' ');
    for (char c : word)
        counter.Feed(LowerAscii(c));
}

} // namespace

void SplitWords(const std::string& text, std::vector<std::string>* list)
{
    if (!list)
        throw std::logic_error(Format("Assertion failure (uTextInfo.cpp, line %d)", __LINE__));
    list->clear();
    ForEachWord(text, [&](std::size_t start, std::size_t len) { list->emplace_back(text, start, len); });
}

void SplitWords(const std::string& text, std::vector<std::string>& list)
{
    SplitWords(text, &list);
}

int GetWordCount(const std::string& text)
{
    int n = 0;
    ForEachWord(text, [&](std::size_t, std::size_t) { ++n; });
    return n;
}

void CountWordFrequencies(const std::vector<std::string>& words, TWordCountList& counts)
{
    TWordIndex index(counts);
    for (const std::string& word : words)
        index.Add(word);
}

int GetKeywordFrequency(const std::string& text, const std::string& keyword)
{
    const std::string key = LowerCaseAscii(Trim(keyword));
    if (key.empty())
        return 0;
    TOverlapCounter counter(key);
    bool first = true;
    ForEachWord(text, [&](std::size_t start, std::size_t len) {
        FeedJoinedWord(counter, std::string_view(text).substr(start, len), first);
        first = false;
    });
    return counter.Found();
}

TTextFigures MeasureText(const std::string& text, const std::string& keyword)
{
    TTextFigures figures;
    TWordIndex index(figures.Counts);
    const std::string key = LowerCaseAscii(Trim(keyword));
    TOverlapCounter counter(key);
    ForEachWord(text, [&](std::size_t start, std::size_t len) {
        const std::string_view word = std::string_view(text).substr(start, len);
        index.Add(word, true);
        if (!key.empty())
            FeedJoinedWord(counter, word, figures.Words == 0);
        ++figures.Words;
    });
    figures.KeywordFrequency = counter.Found();
    return figures;
}

long double GetKeywordDensity(const std::string& text, const std::string& keyword)
{
    const TTextFigures figures = MeasureText(LowerCaseAscii(Trim(text)), keyword);
    return GetKeywordDensity(figures.Counts, figures.KeywordFrequency);
}

long double GetKeywordDensity(const TWordCountList& counts, int frequency)
{
    int total = 0;
    for (const TWordCount& entry : counts) {
        DebugLog(Format("%d --- %d = %s", total, entry.Count, entry.Word.c_str()));
        total += entry.Count;
    }
    DebugLog(Format("total = %d | key = %d", total, frequency));
    if (total == 0)
        return 0;
    return static_cast<long double>(frequency) / total * 100;
}

int CompareWordCounts(const TWordCountList& counts, std::size_t index1, std::size_t index2)
{
    const int c1 = counts.at(index1).Count;
    const int c2 = counts.at(index2).Count;
    if (c2 > c1)
        return 1;
    if (c2 < c1)
        return -1;
    return 0;
}
