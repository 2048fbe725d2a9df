/*
 * Percent-encodes a competitor's URL into a backlinks query template, and turns rows of the
 * backlinks list into export text. The caller chooses the format with IsHtmlExportName and passes
 * that choice to BacklinksExportText.
 */
#include "uPromoteText.h"

#include "FastStrings.h"
#include "uStrings.h"

std::string EncodeQueryValue(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // In the worst case every byte takes three characters, so this is the largest size the output
    // can reach. For example, "a b" becomes "a%20b".
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, then the low one: byte 0x2F ("/") becomes "%2F".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FillBacklinksTemplate(const std::string& urlTemplate, const std::string& competitorUrl)
{
    return ReplaceWithFlags(urlTemplate, "MY_URL", EncodeQueryValue(competitorUrl), rfReplaceAll | rfIgnoreCase);
}

bool IsHtmlExportName(const std::string& fileName)
{
    return fileName.find(".html") != std::string::npos;
}

std::string BacklinksExportText(const std::vector<TBacklinkRow>& rows, bool html)
{
    std::string text;
    for (const TBacklinkRow& row : rows) {
        std::string line;
        if (html) {
            // HTML uses only the URL (index 1) and the title (index 2), so three fields are enough
            // here; CSV writes all five.
            if (row.size() < 3)
                continue;
            line = "<a href=\"" + HtmlEscape(row[1]) + "\" target=\"_blank\">" + HtmlEscape(row[2]) + "</a><br>";
        } else {
            if (row.size() < 5)
                continue;
            for (size_t i = 0; i < 5; ++i)
                line += (i ? ";" : "") + CsvField(row[i]);
        }
        if (Trim(line).empty())
            continue;
        text += line + "\r\n";
    }
    return text;
}
