#pragma once
// Texts of the Promote section made without widgets: the backlink query of a
// competitor's URL, and the export of the competitor backlinks list.
#include "uTextFile.h"

#include <string>
#include <vector>

// The template with every MY_URL (ASCII case ignored) replaced by the
// competitor's URL, percent-encoded as a query value so that "&", "#", "+"
// or blanks typed in it cannot change the request.
std::string FillBacklinksTemplate(const std::string& urlTemplate, const std::string& competitorUrl);
// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex).
std::string EncodeQueryValue(const std::string& value);

// One row of the backlinks list: Domain, URL, Page Title, PR, Description,
// as the list shows them.
using TBacklinkRow = std::vector<std::string>;

// A file name that asks for the HTML export: it contains ".html" (in this case).
bool IsHtmlExportName(const std::string& fileName);
// The export file's text, one line per row ended by CR LF, UTF-8 as given.
// HTML: an anchor line per row with URL and title as shown, escaped for
// HTML. Otherwise Domain;URL;Page Title;PR;Description, each trimmed; a field
// holding ";", a double quote, CR or LF is quoted with its quotes doubled.
// A row lacking a field the format needs is left out.
std::string BacklinksExportText(const std::vector<TBacklinkRow>& rows, bool html);
