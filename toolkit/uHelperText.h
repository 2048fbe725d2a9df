#pragma once
// Page and URL routines of uHelper: head removal, meta tags, percent-decoding,
// domain and site root, anchor text. They keep no state and are safe on worker
// threads.
#include <string>
#include <vector>

// Deletes every "<head" ... "</head>" block (markers in exact case, found as
// substrings, so "<header" starts a block too). A "<head" with no "</head>"
// after it ends the removal and is left in place.
void RemoveHeadSections(std::string& page);

// Content of the first "<meta " tag that mentions "description" (any case,
// anywhere in the tag); "No description" when there is none or it is empty.
std::string GetMetaDescription(const std::string& page);
// Same for "keywords"; '' when there is none.
std::string GetMetaKeywords(const std::string& page);

// Decodes "%XX" escapes (upper-case hex) of the codes 32..125, one pass per
// code in increasing order; other escapes stay as they are.
std::string UrlDecodeHex(const std::string& text);

// Host part of a URL without "https://", "http://" or a leading "www."; the
// host keeps its case and port, and everything from the first "/" goes.
std::string GetDomainName(const std::string& url);
// As GetDomainName with the dropped prefixes put back in lower case.
std::string GetSiteRoot(const std::string& url);

// Tag-stripped, trimmed text between the first link to linkUrl in the page
// (case-sensitive, a trailing "/" ignored) and the next "<" after its ">".
std::string GetAnchorText(const std::string& page, const std::string& linkUrl);
// GetAnchorText of every link over one page, in a single walk of the page.
std::vector<std::string> GetAnchorTexts(const std::string& page, const std::vector<std::string>& links);
