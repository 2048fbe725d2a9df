#pragma once
// Result pages of the search for pages with link submission forms.
#include <string>
#include <vector>

// engine_value of the engine's "forms_url" row; '' when there is none.
std::string GetFormsSearchUrl(const std::string& engine);

// Each downloads one result page and appends one result line per result
// block; the number of lines appended is returned (0 ends the paging).
int ParseResultsH3Class(const std::string& url, std::vector<std::string>& list);
int ParseResultsDivH3(const std::string& url, std::vector<std::string>& list);
int ParseResultsH3Anchor15(const std::string& url, std::vector<std::string>& list);
