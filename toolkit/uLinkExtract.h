#pragma once
// The absolute links a page points to, found anywhere in its text by one
// regular expression, as the link import, the backlink counts and the
// banned-site check need them.
#include <string>
#include <vector>

// Appends to `list` every distinct link (ASCII case ignored, entries already
// in the list included) that looks like a page or a folder and is not on the
// domain of `ownUrl`, in order of first appearance.
void ExtractExternalLinks(const std::string& page, const std::string& ownUrl, std::vector<std::string>& list);
int CountExternalLinks(const std::string& page, const std::string& ownUrl);
// All such links, none left out as own links.
int CountAllLinks(const std::string& page);

extern const char* const LinkPattern;
