#pragma once
// A project's link categories: one tree under the root "Directory Structure",
// kept in table link_categories. Deleting a category takes its whole branch
// and the links filed under it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* RootCategoryName = "Directory Structure";

struct TLinkCategory {
    int32_t ID = 0;               // 0 in a record built for saving
    int32_t profile_id = 0;
    int32_t category_parent = 0;  // 0 for the root
    std::string category_name;
};

// The list owns its records until they are handed to a tree.
using TLinkCategoryList = std::vector<std::unique_ptr<TLinkCategory>>;

// Appends the project's categories in table order (a parent before its
// children); a project without any gets its root row first. The number appended.
int LoadLinkCategories(int profileId, TLinkCategoryList& list);

// Frees the records and empties the list; the number freed.
int FreeCategoryList(TLinkCategoryList& list);

// Keeps one row per name under a parent of the project: an existing row is
// rewritten, otherwise a row is added. The record's ID is not used.
void SaveLinkCategory(const TLinkCategory& category);

// Deletes the category, every category below it (deepest first, each before
// its own links) and the project's links filed under each of them.
void DeleteCategoryBranch(const TLinkCategory& category);

// category_name of the row with that ID in any project; '' when there is none.
std::string GetCategoryName(int categoryId);
