#pragma once
// Result pages of the search for the pages that link to a site.
#include <string>
#include <vector>

// engine_value of the engine's "backlinks_url" row; '' when there is none.
std::string GetBacklinksSearchUrl(const std::string& engine);

int ParseResultsH3Anchor10(const std::string& url, std::vector<std::string>& list);
int ParseBacklinksTdInfo(const std::string& url, std::vector<std::string>& list);
// The same on a page already fetched.
int ParseBacklinksTdInfoPage(std::string page, std::vector<std::string>& list);
