/*
 * Reads engine settings from the database and writes and reads the result lines that every parser
 * produces and every worker posts.
 */
#include "uSearchResults.h"

#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uHelperText.h"
#include "uStrings.h"

const char* const ResultSeparator = "--**--";

std::string GetEngineSetting(const std::string& engine, const std::string& setting)
{
    // The filter selects the engine's rows; Locate then picks the setting among them.
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "engines");
    t.ApplyFilter("engine_name = " + QuotedFilterValue(engine));
    t.First();
    std::string value;
    if (t.Locate("engine_setting", setting, true))
        value = t.FieldByName("engine_value").AsString();
    t.ClearFilter();
    return value;
}

std::string MakeResultLine(const std::string& url, const std::string& title)
{
    // Lower-cases site and URL so lines for the same address compare equal; the title keeps its
    // case.
    return LowerCaseAscii(GetSiteRoot(url)) + " --**-- " + LowerCaseAscii(url) + " --**-- " + title;
}

bool ReadResultLine(const std::string& line, std::string& site, std::string& url, std::string& title)
{
    const std::string sep = ResultSeparator;
    auto first = line.find(sep);
    if (first == std::string::npos)
        return false;
    site = line.substr(0, first);
    std::string rest = line.substr(std::min(line.size(), first + sep.size() + 1));
    auto second = rest.find(sep);
    if (second == std::string::npos) {
        url = rest;
        title.clear();
        return true;
    }
    url = rest.substr(0, second);
    title = rest.substr(std::min(rest.size(), second + sep.size() + 1));
    return true;
}
