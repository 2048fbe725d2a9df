#pragma once
// Accessors for a project's name, its per-project settings and its site URL,
// and the project lookup by name in any database file.
#include <string>
#include <vector>

std::string GetSetting(int profileId, const std::string& key);
void SetSetting(int profileId, const std::string& key, const std::string& value);
std::string GetProfileName(int profileId);
void SaveProfileName(int profileId, const std::string& name);
std::string GetProfileUrl(int profileId);
void SaveProfileUrl(int profileId, const std::string& url);
// Appends every project's name, trimmed, in table order; the list is not cleared.
void GetProfileNames(std::vector<std::string>& names);
// ID of the first project of that name (ASCII case ignored) in that file; -1 when none.
int GetProfileIdInFile(const std::string& fileName, const std::string& profileName);
