#pragma once
// Project export and import at the file level: emptying a database file of
// its projects, copying projects of the live database into it, and putting
// a chosen file in place of the live database with a backup of the old one.
// No widgets here; the Settings section drives these steps.
#include <functional>
#include <string>
#include <vector>

// Deletes every row of inbox, link_categories, link_outgoing, outbox,
// profile_data, profiles, settings and keywords of that file, and compacts
// it so that no byte of a deleted row remains. keyword_data and the
// reference tables are left as they are.
void ClearDatabaseFile(const std::string& fileName);

// Copies the live project of that name (an exact match of the trimmed name
// first, else the first match without regard to ASCII case) into the target
// under a new project ID, with its position history under the new keyword
// IDs. False, and nothing written, when the live database has no such project.
bool ExportProfile(const std::string& fileName, const std::string& profileName);

// The export as a whole: refuses the live database as target, and an
// existing file of that name that is no project database. The export is made
// in a new file of mode 0600 beside the target: a copy of the existing file,
// which is so used in place, or else of the live database; it is emptied,
// each named project is copied in, and only then does it take the target's
// name. A failure or a kill part-way leaves the target as it was (absent or
// the earlier file); a failure removes the unfinished file, and what a kill
// left beside the chosen name goes at the next export to that name
// (RemoveExportLeftovers). `between` runs before each step so that a window
// can repaint. Returns the names that no project carries any more.
struct TExportResult {
    std::string refused;                // not empty: nothing was done, show this
    std::vector<std::string> notFound;  // listed names without a project
};
TExportResult ExportProjects(const std::string& target, const std::vector<std::string>& names,
                             const std::function<void()>& between = {});

// The closing notice of an export: "Export complete!", and the names that
// were not exported.
std::string ExportCompleteMessage(const TExportResult& result);

// Checks the chosen file; empty when it may replace the live database,
// otherwise the message to show (nothing has changed then). The check that
// decides is made again on the copy that is to take the live name.
std::string CheckImportFile(const std::string& fileName);
// Releases the database connections and puts a copy of the chosen file in
// place of the live one, the old file kept as its path plus ".bak"; an
// existing backup is never replaced ("Unable to create backup file."). The
// live file is the old one or the new one, whole, at every moment, also when
// the run is killed part-way (ReplaceKeepingBackup). The file is opened once
// and copied from that descriptor; the copy must pass CheckImportFile's
// check and SQLite's check of the whole file before it takes the live name.
// Returns '' when done, or the message that refuses the file, nothing
// changed.
[[nodiscard]] std::string ImportDatabaseFile(const std::string& fileName);
