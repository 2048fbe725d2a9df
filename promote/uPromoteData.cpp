/*
 * Reads the directories table and the project's outgoing links into plain rows for the Promote
 * section. Each lookup opens its own cursor on the database file, reads, and closes it.
 * LoadDirectoryGroups reads every row once and builds the groups in two passes, while
 * FindDirectory and the URL getters locate a single row by ID. LoadSubmissionHistory turns the
 * links from LoadOutgoingLinks into display rows.
 */
#include "uPromoteData.h"

#include "myListView.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uHelperText.h"
#include "uLinks.h"
#include "uStrings.h"

#include <map>

namespace {

TDirectoryRow ReadDirectoryRow(TTableCursor& t)
{
    TDirectoryRow row;
    row.ID = t.FieldByName("ID").AsInteger();
    row.dir_name = t.FieldByName("dir_name").AsString();
    // A row without a parent is neither a group nor a member of one.
    row.dir_parent = t.FieldByName("dir_parent").IsNull() ? -1 : t.FieldByName("dir_parent").AsInteger();
    row.dir_url = t.FieldByName("dir_url").AsString();
    row.dir_submit_url = t.FieldByName("dir_submit_url").AsString();
    return row;
}

std::vector<TDirectoryRow> LoadDirectoryRows()
{
    std::vector<TDirectoryRow> rows;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "directories");
    for (t.First(); !t.Eof(); t.Next())
        rows.push_back(ReadDirectoryRow(t));
    t.Close();
    return rows;
}

}  // namespace

std::vector<TDirectoryGroup> LoadDirectoryGroups()
{
    const std::vector<TDirectoryRow> rows = LoadDirectoryRows();
    std::vector<TDirectoryGroup> groups;
    std::map<int, size_t> groupAt;  // group ID -> index in groups
    // The first pass must finish before the second, so a member stored before its group in the
    // table still finds that group.
    for (const TDirectoryRow& row : rows)
        if (row.dir_parent == 0) {
            groupAt.emplace(row.ID, groups.size());
            groups.push_back(TDirectoryGroup{row, {}});
        }
    for (const TDirectoryRow& row : rows) {
        // Skips groups (0) and parentless rows (-1). A parent ID that belongs to a member rather
        // than a group is absent from groupAt, so that row is dropped.
        if (row.dir_parent <= 0)
            continue;
        auto at = groupAt.find(row.dir_parent);
        if (at != groupAt.end())
            groups[at->second].directories.push_back(row);
    }
    return groups;
}

std::optional<TDirectoryRow> FindDirectory(int id)
{
    std::optional<TDirectoryRow> found;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "directories");
    if (t.Locate("ID", static_cast<int64_t>(id)))
        found = ReadDirectoryRow(t);
    t.Close();
    return found;
}

std::string GetDirectorySubmitUrl(int id)
{
    auto row = FindDirectory(id);
    return row && row->dir_parent > 0 ? Trim(row->dir_submit_url) : std::string();
}

std::string GetDirectoryUrl(int id)
{
    auto row = FindDirectory(id);
    return row && row->dir_parent > 0 ? Trim(row->dir_url) : std::string();
}

bool IsWebAddress(const std::string& url)
{
    const std::string lower = LowerCaseAscii(Trim(url));
    auto startsWith = [&](const char* scheme) { return lower.rfind(scheme, 0) == 0; };
    return (startsWith("http://") && lower.size() > 7) || (startsWith("https://") && lower.size() > 8);
}

std::vector<THistoryRow> LoadSubmissionHistory(int profileId)
{
    TLinkList links;
    LoadOutgoingLinks(profileId, links);
    std::vector<THistoryRow> rows;
    rows.reserve(links.size());
    for (const auto& link : links)
        rows.push_back({link->ID, ShortDateText(link->date_added), GetDomainName(link->outgoing_url),
                        link->outgoing_url});
    return rows;
}
