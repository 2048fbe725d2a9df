#pragma once
// What the Promote section reads from the project database, without
// widgets: the web directories and the submission history.
#include <optional>
#include <string>
#include <vector>

// One row of table directories.
struct TDirectoryRow {
    int ID = 0;
    std::string dir_name;  // as stored, not trimmed
    int dir_parent = 0;    // 0 for a group
    std::string dir_url;
    std::string dir_submit_url;
};

struct TDirectoryGroup {
    TDirectoryRow group;
    std::vector<TDirectoryRow> directories;  // table order
};

// The group rows (dir_parent 0) in table order, each with its directories in
// table order. Rows whose parent is neither 0 nor a group's ID are left out.
std::vector<TDirectoryGroup> LoadDirectoryGroups();
// The row with that ID; none when no row has it.
std::optional<TDirectoryRow> FindDirectory(int id);
// Trimmed dir_submit_url (dir_url) of the directory with that ID; '' for a
// group or an unknown ID.
std::string GetDirectorySubmitUrl(int id);
std::string GetDirectoryUrl(int id);
// An address the embedded browser may open: http or https (ASCII case ignored).
bool IsWebAddress(const std::string& url);

// One row of the submission history: an outgoing link of the project.
struct THistoryRow {
    int linkId = 0;
    std::string date;    // date_added in the user's short date format
    std::string domain;  // host part of the URL
    std::string url;     // outgoing_url as stored
};

// Every outgoing link of the project in table order, whatever its status or type.
std::vector<THistoryRow> LoadSubmissionHistory(int profileId);
