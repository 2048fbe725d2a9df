#pragma once
// Words of a page's text and the figures built on them: word counts,
// distinct words with their frequencies, and a keyword's frequency and
// density. Pure text work, safe on any thread.
//
// A word is a maximal run of letters: ASCII letters, and every UTF-8
// character whose code point the C.UTF-8 character table calls alphabetic.
// Everything else (digits, blanks, punctuation, apostrophes, hyphens, bytes
// that are no valid UTF-8) separates words. Words compare after ASCII
// lower-casing only.
#include <cstddef>
#include <string>
#include <vector>

// One distinct word with its number of occurrences.
struct TWordCount {
    std::string Word;  // the form first seen
    int Count = 0;
};
using TWordCountList = std::vector<TWordCount>;

// Empties the list, then adds the text's words in text order. A null list is
// a programming error: throws std::logic_error("Assertion failure (uTextInfo...").
void SplitWords(const std::string& text, std::vector<std::string>* list);
void SplitWords(const std::string& text, std::vector<std::string>& list);

int GetWordCount(const std::string& text);

// Appends each word not yet in the list (ASCII case ignored) with count 1,
// else raises that entry's count; entries stay in first-appearance order.
void CountWordFrequencies(const std::vector<std::string>& words, TWordCountList& counts);

// The figures the report takes from one text, in a single pass: its distinct
// words ASCII lower-cased in first-appearance order with their counts, the
// number of words, and GetKeywordFrequency of the keyword.
struct TTextFigures {
    TWordCountList Counts;
    int Words = 0;
    int KeywordFrequency = 0;
};
TTextFigures MeasureText(const std::string& text, const std::string& keyword);

// Occurrences of the keyword (trimmed, ASCII lower-cased) in the text's words
// joined by single blanks (lower-cased too): overlapping matches count, and a
// match may lie inside a longer word. An empty keyword gives 0.
int GetKeywordFrequency(const std::string& text, const std::string& keyword);

// Keyword frequency per hundred words; 0 for a text without words. Writes a
// debug line per distinct word and one with both totals.
long double GetKeywordDensity(const std::string& text, const std::string& keyword);
// The same from words already counted (MeasureText's) and the keyword's
// frequency, with the same debug lines.
long double GetKeywordDensity(const TWordCountList& counts, int frequency);

// For a sort by count, highest first: 1 when the second entry's count is
// higher, -1 when lower, 0 when equal.
int CompareWordCounts(const TWordCountList& counts, std::size_t index1, std::size_t index2);
