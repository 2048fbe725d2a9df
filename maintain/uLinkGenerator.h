#pragma once
// The static link directory: an "index" page for the directory's home and one
// in its own folder for every category below the project's root, each the
// links-page template with "<%links%>" and "<%page_title%>" filled in. Works
// from the database and a folder alone, so it runs without any form.
#include "uCodePage.h"
#include "uLinkCategories.h"

#include <memory>
#include <string>
#include <vector>

struct TLinkPageSettings {
    std::string linksFolder;   // where the pages go; its missing folders are created
    std::string extension;     // with its dot, used exactly as stored
    std::string rootUrl;       // put in front of every href as it is, no "/" added
    std::string pageTemplate;  // the template in UTF-8, each line followed by CR LF
    TCodePage codePage = TCodePage::Utf8;  // the template file's, and so the pages'
};

// A category in the generator's own copy of the category tree.
struct TCategoryTreeNode {
    TLinkCategory category;
    TCategoryTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TCategoryTreeNode>> children;
};

// The tree the Maintain section shows, built the same way: a category goes
// under the first node of its parent's ID, or to the top level when there is
// none. Each top-level node is a root: its children's folders lie directly in
// the links folder.
class TCategoryTree {
public:
    explicit TCategoryTree(const TLinkCategoryList& categories);
    const std::vector<std::unique_ptr<TCategoryTreeNode>>& TopLevel() const { return topLevel_; }

private:
    std::vector<std::unique_ptr<TCategoryTreeNode>> topLevel_;
};

// Names of the node's ancestors below its root, outermost first, each
// followed by the separator. Empty for a child of a root.
std::string GetNodePath(const TCategoryTreeNode& node, char separator);

// A category's own folder name: MakeSafeFileName, and besides "\" and control
// characters become "-", and a name that would mean this folder or the one
// above ("", ".", "..") becomes dashes. Never a separator, never a way out.
std::string SafeFolderName(const std::string& categoryName);

// The category's folder relative to the links folder ("web-design/free-tools"):
// the one rule behind both the folders that are written and the hrefs that
// lead to them. Empty for a root.
std::string CategoryFolder(const TCategoryTreeNode& node);

// The "Sub Directories" block of a page listing the node's children; '' when
// the node has none.
std::string BuildSubDirectoriesHtml(const TCategoryTreeNode& node, const std::string& rootUrl,
                                    const std::string& extension);

// The template as the generator takes it from the memo's text: each line
// (split at CR LF, LF or CR; a break at the very end starts no line) followed
// by CR LF.
std::string JoinTemplateLines(const std::string& memoText);

// True when `path`, taken lexically, names something strictly inside
// `folder`: not the folder itself, nothing reached through "..", no NUL byte.
bool PathInsideFolder(const std::string& folder, const std::string& path);

// Writes the home page and every category page of the project, in pre-order,
// and appends one log line per category ("Web Design\Free Tools") and per link
// ("--> link added: " / "--> link is inactive: " and the URL). The links
// folder and the extension must not be empty. Throws std::runtime_error when
// a folder cannot be created, a page cannot be written or would lie outside
// the links folder, or the database fails; pages written before stay.
void GenerateLinkPages(int profileId, const TLinkPageSettings& settings, std::vector<std::string>& log);
