#pragma once
// Search-engine URL templates and the result line every result-page parser
// writes: "site --**-- url --**-- title".
#include <string>

// engine_value of the engine's row for `setting` (ASCII case ignored); '' when none.
std::string GetEngineSetting(const std::string& engine, const std::string& setting);

// The line for one result: lower-cased site root and URL, the title as given.
std::string MakeResultLine(const std::string& url, const std::string& title);

// Reads a result line as its readers do: only lines holding "--**--"; site
// and URL keep the blank that stood before each separator.
bool ReadResultLine(const std::string& line, std::string& site, std::string& url, std::string& title);

extern const char* const ResultSeparator;  // "--**--"
