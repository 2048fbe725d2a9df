/*
 * Maps TLink records to and from link_outgoing rows through TTableCursor. WriteLinkColumns and
 * ReadLinkColumns are the one place where column names meet fields. Insert, load and update each
 * open their own cursor on the live database and rely on these two functions. The text functions
 * turn stored codes into the words the link lists show.
 */
#include "uLinks.h"

#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"

void WriteLinkColumns(TTableCursor& t, const TLink& link)
{
    // ID is never written, so the database keeps or assigns it; check_state has no column.
    t.FieldByName("profile_id").SetAsInteger(link.profile_id);
    t.FieldByName("link_status").SetAsInteger(link.link_status);
    t.FieldByName("link_type").SetAsInteger(link.link_type);
    t.FieldByName("outgoing_url").SetAsString(link.outgoing_url);
    t.FieldByName("link_category").SetAsInteger(link.link_category);
    t.FieldByName("anchor").SetAsString(link.anchor);
    t.FieldByName("description").SetAsString(link.description);
    t.FieldByName("reciprocal_url").SetAsString(link.reciprocal_url);
    t.FieldByName("contact_email").SetAsString(link.contact_email);
    t.FieldByName("page_rank").SetAsInteger(link.page_rank);
    t.FieldByName("meta_description").SetAsString(link.meta_description);
    t.FieldByName("meta_keywords").SetAsString(link.meta_keywords);
    t.FieldByName("date_added").SetAsDateTime(link.date_added);
    t.FieldByName("date_removed").SetAsDateTime(link.date_removed);
    t.FieldByName("date_reminder").SetAsDateTime(link.date_reminder);
    t.FieldByName("date_renewal").SetAsDateTime(link.date_renewal);
}

void ReadLinkColumns(TTableCursor& t, TLink& link)
{
    // check_state is reset because it belongs to a check run, not to the stored row.
    link.check_state = -1;
    link.ID = t.FieldByName("ID").AsInteger();
    link.profile_id = t.FieldByName("profile_id").AsInteger();
    link.link_status = t.FieldByName("link_status").AsInteger();
    link.link_type = t.FieldByName("link_type").AsInteger();
    link.outgoing_url = t.FieldByName("outgoing_url").AsString();
    link.link_category = t.FieldByName("link_category").AsInteger();
    link.anchor = t.FieldByName("anchor").AsString();
    link.description = t.FieldByName("description").AsString();
    link.reciprocal_url = t.FieldByName("reciprocal_url").AsString();
    link.contact_email = t.FieldByName("contact_email").AsString();
    link.page_rank = t.FieldByName("page_rank").AsInteger();
    link.meta_description = t.FieldByName("meta_description").AsString();
    link.meta_keywords = t.FieldByName("meta_keywords").AsString();
    link.date_added = t.FieldByName("date_added").AsDateTime();
    link.date_removed = t.FieldByName("date_removed").AsDateTime();
    link.date_reminder = t.FieldByName("date_reminder").AsDateTime();
    link.date_renewal = t.FieldByName("date_renewal").AsDateTime();
}

int InsertOutgoingLink(const TLink& link)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_outgoing");
    // The new row's ID is not copied back into the const record, and the result is the constant 1.
    t.Insert();
    WriteLinkColumns(t, link);
    t.Post();
    t.Refresh();
    return 1;
}

int LoadOutgoingLinks(int profileId, TLinkList& list)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_outgoing");
    // Only this project's rows are read. count counts the rows appended, not the list's final
    // size.
    t.ApplyFilter("profile_id = " + QuotedFilterValue(std::to_string(profileId)));
    int count = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        auto link = std::make_unique<TLink>();
        ReadLinkColumns(t, *link);
        list.push_back(std::move(link));
        ++count;
    }
    return count;
}

int UpdateOutgoingLink(const TLink& link)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_outgoing");
    // A missing ID skips the edit without any sign. Refresh and the return of 1 follow either way,
    // so the result does not tell whether a row changed.
    if (t.Locate("ID", static_cast<int64_t>(link.ID))) {
        t.Edit();
        WriteLinkColumns(t, link);
        t.Post();
    }
    t.Refresh();
    return 1;
}

std::string LinkStatusText(int linkStatus)
{
    // Any value but 0 reads as Inactive, for example 1 or 7. LinkTypeText below treats any value
    // but 0 the same way.
    return linkStatus == 0 ? "Active" : "Inactive";
}

std::string LinkTypeText(int linkType)
{
    return linkType == 0 ? "Link Partner" : "Outbound Only";
}

std::string CheckStateText(int checkState)
{
    // -1, the value before any check, and every value other than 0 and 1 give Unknown.
    switch (checkState) {
    case 0:
        return "Not Present";
    case 1:
        return "Present";
    default:
        return "Unknown";
    }
}
