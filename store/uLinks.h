#pragma once
// Outgoing links of a project (table link_outgoing): link partners, who are
// expected to link back, and outbound-only links. Links are deleted only
// together with their category (uLinkCategories).
#include "uDateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TLink {
    int32_t ID = 0;            // 0 in a record built for inserting
    int32_t check_state = -1;  // link-partner check of this run, not stored: -1 none, 0 absent, 1 present
    int32_t profile_id = 0;
    int32_t link_status = 0;   // 0 active, 1 inactive
    int32_t link_type = 0;     // 0 link partner, 1 outbound only
    int32_t link_category = 0;
    int32_t page_rank = 0;
    TDateTime date_added;
    TDateTime date_removed;
    TDateTime date_reminder;
    TDateTime date_renewal;
    std::string outgoing_url;
    std::string anchor;
    std::string description;
    std::string reciprocal_url;
    std::string contact_email;
    std::string meta_description;
    std::string meta_keywords;
};

// Records stay at one address while the list grows, so rows and workers can
// refer to them; dropping the list frees them.
using TLinkList = std::vector<std::unique_ptr<TLink>>;

// Appends a row with the record's values; the record's ID is left as it is. 1.
int InsertOutgoingLink(const TLink& link);
// Appends the project's links in table order, check_state -1. The number appended.
int LoadOutgoingLinks(int profileId, TLinkList& list);
// Rewrites the row with the record's ID (any project); nothing when it is gone. 1.
int UpdateOutgoingLink(const TLink& link);

class TTableCursor;
// The current row of a link_outgoing cursor into the record (check_state -1),
// and the sixteen stored columns of the record into the cursor's row (ID and
// check_state are never written).
void ReadLinkColumns(TTableCursor& t, TLink& link);
void WriteLinkColumns(TTableCursor& t, const TLink& link);

// Texts the link lists show.
std::string LinkStatusText(int linkStatus);  // "Active" / "Inactive"
std::string LinkTypeText(int linkType);      // "Link Partner" / "Outbound Only"
std::string CheckStateText(int checkState);  // "Present" / "Not Present" / "Unknown"
