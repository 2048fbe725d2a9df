/*
 * Reads, writes and deletes rows of link_categories for one project through TTableCursor, each
 * function opening its own cursor on the live database file. LoadLinkCategories fills a
 * TLinkCategoryList that the tree code later takes over. SaveLinkCategory matches a row by name,
 * parent and project together. DeleteCategoryBranch first reads the project's whole
 * parent-to-child map, then deletes depth first and removes each category's link_outgoing rows as
 * it goes. GetCategoryName looks up by ID alone, with no project filter.
 */
#include "uLinkCategories.h"

#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"

#include <functional>
#include <map>
#include <set>

namespace {
// Integers are turned into decimal text so that they go through the same quoting as names in
// filter conditions.
std::string Quoted(int value)
{
    return QuotedFilterValue(std::to_string(value));
}
}

int LoadLinkCategories(int profileId, TLinkCategoryList& list)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_categories");
    t.ApplyFilter("profile_id = " + Quoted(profileId));
    // Refresh comes before the loop so that the loop also reads the root row just posted.
    if (t.Eof()) {
        t.Insert();
        t.FieldByName("profile_id").SetAsInteger(profileId);
        t.FieldByName("category_name").SetAsString(RootCategoryName);
        t.FieldByName("category_parent").SetAsInteger(0);
        t.Post();
        t.Refresh();
    }
    // count is the number appended, not list.size(), because the list may already hold records
    // from earlier calls.
    int count = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        auto category = std::make_unique<TLinkCategory>();
        category->ID = t.FieldByName("ID").AsInteger();
        category->profile_id = t.FieldByName("profile_id").AsInteger();
        category->category_parent = t.FieldByName("category_parent").AsInteger();
        category->category_name = t.FieldByName("category_name").AsString();
        list.push_back(std::move(category));
        ++count;
    }
    return count;
}

int FreeCategoryList(TLinkCategoryList& list)
{
    // The size is taken before clear(), which frees each record through its unique_ptr.
    int count = static_cast<int>(list.size());
    list.clear();
    return count;
}

void SaveLinkCategory(const TLinkCategory& category)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_categories");
    // The project belongs to the condition: top-level names repeat across
    // projects, and another project's row must never be taken over.
    t.ApplyFilter("category_name = " + QuotedFilterValue(category.category_name) +
                  " AND category_parent = " + Quoted(category.category_parent) +
                  " AND profile_id = " + Quoted(category.profile_id));
    // Saving twice with the same name, parent and project edits the one row rather than adding a
    // duplicate.
    if (t.Eof())
        t.Insert();
    else
        t.Edit();
    t.FieldByName("profile_id").SetAsInteger(category.profile_id);
    t.FieldByName("category_name").SetAsString(category.category_name);
    t.FieldByName("category_parent").SetAsInteger(category.category_parent);
    t.Post();
}

void DeleteCategoryBranch(const TLinkCategory& category)
{
    const std::string path = GetDatabaseFileName();

    // The branch is read from the table, so that sub-categories are found
    // whatever a tree on screen still shows.
    std::multimap<int, int> children;  // parent ID -> child ID, in table order
    {
        TTableCursor t;
        t.Open(path, "link_categories");
        t.ApplyFilter("profile_id = " + Quoted(category.profile_id));
        for (t.First(); !t.Eof(); t.Next())
            children.emplace(t.FieldByName("category_parent").AsInteger(), t.FieldByName("ID").AsInteger());
    }

    // Each of these two cursors stays open for the whole walk, instead of one cursor per visited
    // ID.
    TTableCursor categories;
    categories.Open(path, "link_categories");
    TTableCursor links;
    links.Open(path, "link_outgoing");

    std::set<int> visited;  // a damaged table may hold a parent loop
    std::function<void(int)> deleteBranch = [&](int id) {
        // With a loop such as row 5 (parent 6) and row 6 (parent 5), deleting 5 visits 6, and 6's
        // child 5 is then skipped here.
        if (!visited.insert(id).second)
            return;
        // Only a stored category has children; ID 0 would take every root.
        if (id > 0) {
            auto [first, last] = children.equal_range(id);
            std::vector<int> kids;
            for (auto it = first; it != last; ++it)
                kids.push_back(it->second);
            for (int kid : kids)
                deleteBranch(kid);
        }
        // Children were handled above, so rows go deepest first. An ID already missing from the
        // table is passed over, but its links are still removed.
        if (categories.Locate("ID", static_cast<int64_t>(id)))
            categories.Delete();
        // The links are limited to this project as well as this category. The loop runs until no
        // such row remains.
        links.ApplyFilter("link_category = " + Quoted(id) + " AND profile_id = " + Quoted(category.profile_id));
        while (!links.Eof())
            links.Delete();
    };
    // A record with ID 0 deletes no category rows. It removes only the project's links filed under
    // category 0.
    deleteBranch(category.ID);
}

std::string GetCategoryName(int categoryId)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_categories");
    if (!t.Locate("ID", static_cast<int64_t>(categoryId)))
        return std::string();
    return t.FieldByName("category_name").AsString();
}
