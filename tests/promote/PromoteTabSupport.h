#pragma once
// Rows the Promote tab tests put in place: web directories, outgoing links and
// form tags.
#include "LoopbackHttpServer.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uLinks.h"

#include <string>
#include <vector>

struct TDirectorySpec {
    int id;
    std::string name;
    int parent;  // -1 leaves dir_parent NULL
    std::string url;
    std::string submitUrl;
};

// Replaces every row of table directories with these, in this order.
inline void SetDirectories(const std::vector<TDirectorySpec>& rows)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "directories");
    t.First();
    while (!t.Eof())
        t.Delete();
    for (const auto& r : rows) {
        t.Insert();
        t.FieldByName("ID").SetAsInteger(r.id);
        t.FieldByName("dir_name").SetAsString(r.name);
        if (r.parent >= 0)
            t.FieldByName("dir_parent").SetAsInteger(r.parent);
        t.FieldByName("dir_url").SetAsString(r.url);
        t.FieldByName("dir_submit_url").SetAsString(r.submitUrl);
        t.Post();
    }
    t.Close();
}

inline int AddLink(int profile, const std::string& url, const TDateTime& added, int status = 0, int type = 0)
{
    TLink link;
    link.profile_id = profile;
    link.outgoing_url = url;
    link.date_added = added;
    link.link_status = status;
    link.link_type = type;
    InsertOutgoingLink(link);
    TLinkList links;
    LoadOutgoingLinks(profile, links);
    return links.back()->ID;
}

// A form tag mapped to a column the table lacks, and a page whose form holds
// that field: an auto-complete walk that reaches the field says "Field
// 'no_such_column' not found". Returns the page's address.
inline std::string ServeFormWithUnmappedField(TLoopbackHttpServer& server)
{
    {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "formtags");
        t.Insert();
        t.FieldByName("tag_name").SetAsString("no_such_column");
        t.FieldByName("tag_value").SetAsString("fieldx");
        t.Post();
    }
    server.On("/submit.html", TLoopbackResponse::Ok("<html><body><form><input name=\"fieldx\"></form></body></html>"));
    return server.Url("/submit.html");
}
