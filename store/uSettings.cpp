/*
 * Reads and writes a project's settings, name and site URL, and finds a project by name. Each call
 * opens its own cursor on one table, narrows it to the project's rows with a filter or Locate, and
 * reads or writes the first row it lands on. A missing row reads as an empty string and is
 * inserted on save. Only GetProfileIdInFile takes a file name; the others all use
 * GetDatabaseFileName().
 */
#include "uSettings.h"

#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uStrings.h"

namespace {
std::string ProfileFilter(const char* column, int profileId)
{
    // The id goes through QuotedFilterValue as text, the same way setting names do, so every
    // filter value is quoted alike.
    return std::string(column) + " = " + QuotedFilterValue(std::to_string(profileId));
}

std::string SettingFilter(int profileId, const std::string& key)
{
    // A setting is keyed by both the project and the name, so the same key can hold a different
    // value in each project.
    return ProfileFilter("profile_id", profileId) + " AND setting_name = " + QuotedFilterValue(key);
}
}

std::string GetSetting(int profileId, const std::string& key)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "settings");
    t.ApplyFilter(SettingFilter(profileId, key));
    // The value is read before the filter is cleared, while the cursor still sits on the matching
    // row.
    std::string value = t.Eof() ? std::string() : Trim(t.FieldByName("setting_value").AsString());
    t.ClearFilter();
    return value;
}

void SetSetting(int profileId, const std::string& key, const std::string& value)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "settings");
    t.ApplyFilter(SettingFilter(profileId, key));
    if (t.Eof()) {
        t.ClearFilter();
        t.Insert();
    } else {
        t.Edit();
    }
    // All three fields are written on an edit as well as an insert; on an edit the project and key
    // are rewritten with the values they already had.
    t.FieldByName("profile_id").SetAsInteger(profileId);
    t.FieldByName("setting_name").SetAsString(key);
    t.FieldByName("setting_value").SetAsString(value);
    t.Post();
    t.Refresh();
}

std::string GetProfileName(int profileId)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    t.ApplyFilter(ProfileFilter("ID", profileId));
    return t.Eof() ? std::string() : Trim(t.FieldByName("profile_name").AsString());
}

void SaveProfileName(int profileId, const std::string& name)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    t.ApplyFilter(ProfileFilter("ID", profileId));
    if (t.Eof())
        t.Insert();  // the database numbers the new row; profileId is not stored
    else
        t.Edit();
    // Only the name is written, so an edited row keeps its ID.
    t.FieldByName("profile_name").SetAsString(name);
    t.Post();
    t.Refresh();
    t.ClearFilter();
}

std::string GetProfileUrl(int profileId)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profile_data");
    t.ApplyFilter(ProfileFilter("profile_id", profileId));
    return t.Eof() ? std::string() : Trim(t.FieldByName("page_url").AsString());
}

void SaveProfileUrl(int profileId, const std::string& url)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profile_data");
    // Unlike the other savers, this one finds the row with Locate instead of a filter; the first
    // row of that project is edited.
    if (t.Locate("profile_id", static_cast<int64_t>(profileId)))
        t.Edit();
    else
        t.Insert();
    t.FieldByName("profile_id").SetAsInteger(profileId);
    t.FieldByName("page_url").SetAsString(url);
    t.Post();
    t.Refresh();
}

void GetProfileNames(std::vector<std::string>& names)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    for (t.First(); !t.Eof(); t.Next())
        names.push_back(Trim(t.FieldByName("profile_name").AsString()));
}

int GetProfileIdInFile(const std::string& fileName, const std::string& profileName)
{
    DebugLog(Format("GetProfileID --> fname = %s | profile = %s", fileName.c_str(), profileName.c_str()));
    TTableCursor t;
    t.Open(fileName, "profiles");
    // Returns -1 when no project has that name.
    if (!t.Locate("profile_name", profileName, true))
        return -1;
    return t.FieldByName("ID").AsInteger();
}
