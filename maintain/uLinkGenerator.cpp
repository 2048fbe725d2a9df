/*
 * Generates the static link directory as HTML files. GenerateLinkPages checks the settings, builds
 * a TCategoryTree from the profile's categories and reads every outgoing link once into a map
 * keyed by category ID. It then hands both to TLinkPageWriter, which writes the home page from the
 * first top-level node and walks each top-level node in pre-order, writing one index page per
 * category into the folder that CategoryFolder derives. Each page is the template with body and
 * title filled in, checked by PathInsideFolder, converted to the template's code page and written
 * through a raw descriptor. Log lines are appended as work proceeds, and any failure throws
 * std::runtime_error, leaving earlier pages on disk.
 */
#include "uLinkGenerator.h"

#include "uCodePage.h"

#include "FastStrings.h"
#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uStrings.h"
#include "uTextFile.h"
#include "uUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// Line end of all generated HTML, the same one JoinTemplateLines puts after each template line.
const char* const CRLF = "\r\n";

// A top-level node of the tree; its category has no folder of its own, so paths, folders and
// breadcrumbs stop at it.
bool IsRoot(const TCategoryTreeNode& node)
{
    return node.parent == nullptr;
}

// A folder or file name may hold "%" or "#", which a browser would read as an
// escape or a fragment; escaped, the href reaches the name as it is on disk.
std::string HrefPath(const std::string& relative)
{
    std::string out;
    out.reserve(relative.size() + 8);
    // Only '%' and '#' are escaped, so "a#b/100%" becomes "a%23b/100%25"; every other byte passes
    // through unchanged.
    for (char c : relative) {
        if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else
            out += c;
    }
    return out;
}

std::string PageHref(const std::string& rootUrl, const std::string& folder, const std::string& extension)
{
    // The home page is rootUrl + "index" + extension; a category page is rootUrl + folder +
    // "/index" + extension, so rootUrl "r/", folder "a/b" and ".html" give "r/a/b/index.html".
    return rootUrl + HrefPath(folder.empty() ? "index" + extension : folder + "/index" + extension);
}

std::string WithoutTrailingSlashes(std::string path)
{
    // Keeps one character, so "/" stays the filesystem root instead of becoming empty, while
    // "out//" becomes "out".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Avoids "//name" when the folder is the root "/"; otherwise puts exactly one separator
    // between folder and name.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Returns quietly when a directory is there or was made; throws when none can be made or a
// non-directory holds the name.
void EnsureFolder(const std::string& folder)
{
    // The parent exists by the time a category's folder is made, so one
    // mkdir nearly always settles it; the full walk is for the links folder.
    if (::mkdir(folder.c_str(), 0755) == 0)
        return;
    struct stat st {};
    // EEXIST is acceptable only if the existing entry is a directory; errno is read before stat
    // can overwrite it.
    if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    // Falls back to EnsureFolderPath for the whole path, then checks again with stat that a
    // directory now stands there.
    if (!EnsureFolderPath(folder, true) || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Asked once more for the system's reason (a name too long, no
        // permission, a file in the way), which the user needs to mend it.
        const int error = ::mkdir(folder.c_str(), 0755) == 0 ? 0 : errno;
        // At this point EEXIST means a non-directory holds the name, so a plain message replaces
        // strerror's text.
        throw std::runtime_error("Cannot create folder \"" + folder + "\". " +
                                 (error == EEXIST ? std::string("A file of that name is in the way.")
                                                  : std::string(std::strerror(error))));
    }
}

void WritePageFile(const std::string& path, const std::string& text)
{
    // Creates or truncates the file with mode 0644, subject to the umask; O_CLOEXEC keeps the
    // descriptor out of any child process.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(errno));
    // A nonzero result from WriteAll is treated as an errno value; the descriptor is closed before
    // throwing so it does not leak.
    if (const int error = WriteAll(fd, text.data(), text.size())) {
        ::close(fd);
        throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(error));
    }
    // close can also report a write error, so its failure is reported like one.
    if (::close(fd) != 0)
        throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(errno));
}

// One outgoing link as a page needs it; status 0 means active, and any other value makes the link
// inactive.
struct TLinkRow {
    int32_t status = 0;
    std::string url;
    std::string anchor;
    std::string description;
};

// All of the project's links, read in one pass and kept per category in table order.
std::unordered_map<int, std::vector<TLinkRow>> LoadLinksByCategory(int profileId)
{
    // Keyed by link_category; a category with no links gets no entry, which is why the writer
    // looks categories up with find.
    std::unordered_map<int, std::vector<TLinkRow>> byCategory;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "link_outgoing");
    // Only this profile's links; the filter is built as text, so the ID goes through
    // QuotedFilterValue.
    t.ApplyFilter("profile_id = " + QuotedFilterValue(std::to_string(profileId)));
    for (t.First(); !t.Eof(); t.Next()) {
        TLinkRow row;
        row.status = t.FieldByName("link_status").AsInteger();
        row.url = t.FieldByName("outgoing_url").AsString();
        row.anchor = t.FieldByName("anchor").AsString();
        row.description = t.FieldByName("description").AsString();
        // Rows keep the cursor's order within each category, and that is the order in which the
        // links appear on the page.
        byCategory[t.FieldByName("link_category").AsInteger()].push_back(std::move(row));
    }
    t.Close();
    return byCategory;
}

// Borrows the settings and the log by reference, so both must outlive it, and owns the link map;
// folder_ and homePage_ are computed once so every page path and the home-page guard compare
// against the same strings.
class TLinkPageWriter {
public:
    // folder_ is declared before homePage_ and is therefore initialised first, which homePage_'s
    // JoinPath depends on.
    TLinkPageWriter(const TLinkPageSettings& settings, std::vector<std::string>& log,
                    std::unordered_map<int, std::vector<TLinkRow>> links)
        : s_(settings), log_(log), links_(std::move(links)), folder_(WithoutTrailingSlashes(settings.linksFolder)),
          homePage_(JoinPath(folder_, "index" + settings.extension))
    {
    }

    void WriteHomePage(const TCategoryTreeNode& root)
    {
        // The home page lists only this node's children as sub directories and always has the
        // title "Links".
        const std::string body = BuildSubDirectoriesHtml(root, s_.rootUrl, s_.extension);
        WritePage(homePage_, FillTemplate(body, "Links"));
    }

    // Pages of every category below the node, each before those below it.
    void GenerateCategoryPages(const TCategoryTreeNode& node)
    {
        // Writing each child before recursing into it gives pre-order, so the log lists each
        // category before its descendants; the node passed in gets no page here.
        for (const auto& child : node.children) {
            WriteCategoryPage(*child);
            GenerateCategoryPages(*child);
        }
    }

private:
    void WriteCategoryPage(const TCategoryTreeNode& c)
    {
        const std::string& name = c.category.category_name;
        // The log line is the path below the root plus the name, e.g. "Web Design\Free Tools" for
        // Free Tools under Web Design.
        log_.push_back(GetNodePath(c, '\\') + name);

        std::string body = Breadcrumb(c);
        body += "<br /><br />";
        body += CRLF;
        body += "<h1>" + name + "</h1>" + CRLF;
        body += BuildSubDirectoriesHtml(c, s_.rootUrl, s_.extension);

        // The folder first: no link is logged as added to a page that cannot be written.
        const std::string folder = JoinPath(folder_, CategoryFolder(c));
        // Throws before any link line is logged when the folder cannot exist, so the log never
        // lists a link for a page that was not written.
        EnsureFolder(folder);

        // A category without links still gets a page with breadcrumb, heading and sub directories.
        auto links = links_.find(c.category.ID);
        if (links != links_.end()) {
            for (const TLinkRow& link : links->second) {
                // Any nonzero status is inactive: logged but left off the page.
                if (link.status != 0) {
                    log_.push_back("--> link is inactive: " + link.url);
                    continue;
                }
                log_.push_back("--> link added: " + link.url);
                // The anchor text serves both as the title attribute and as the visible link text.
                body += "<a class=\"seo_link\" href=\"" + link.url + "\" title=\"" + link.anchor +
                        "\" target=\"_blank\">" + link.anchor + "</a><br />" + CRLF;
                // A blank or whitespace-only description gives one break instead of the
                // description followed by a double break.
                if (!Trim(link.description).empty())
                    body += link.description + "<br /><br />" + CRLF;
                else
                    body += std::string("<br />") + CRLF;
            }
        }

        WritePage(JoinPath(folder, "index" + s_.extension), FillTemplate(body, name));
    }

    // Links to the directory's home and each ancestor, then the category's own name.
    std::string Breadcrumb(const TCategoryTreeNode& c) const
    {
        std::string crumbs;
        // Walks up from the parent, prepending each crumb so the outermost ends up first; for Free
        // Tools under Web Design this gives Directory Home >> Web Design >> Free Tools.
        for (const TCategoryTreeNode* a = c.parent; a; a = a->parent) {
            if (IsRoot(*a))
                crumbs = "<a href=\"" + PageHref(s_.rootUrl, "", s_.extension) + "\">Directory Home</a> >> " + crumbs;
            else
                crumbs = "<a href=\"" + PageHref(s_.rootUrl, CategoryFolder(*a), s_.extension) + "\">" +
                         a->category.category_name + "</a> >> " + crumbs;
        }
        // The current category is plain text, not a link.
        return crumbs + c.category.category_name;
    }

    std::string FillTemplate(const std::string& body, const std::string& title) const
    {
        // The title goes in after the body, so a title placeholder inside
        // the body is filled as well.
        return ReplaceFast(ReplaceFast(s_.pageTemplate, "<%links%>", body, false), "<%page_title%>", title, false);
    }

    void WritePage(const std::string& path, const std::string& page)
    {
        // Only the home page itself may be written at homePage_; any other path that normalises to
        // it is refused, so no category page can overwrite the home page.
        const bool home = path == homePage_;
        // Every page must lie strictly inside folder_, judged lexically by PathInsideFolder and
        // not by what exists on disk.
        if (!PathInsideFolder(folder_, path) ||
            (!home && fs::path(path).lexically_normal() == fs::path(homePage_).lexically_normal()))
            throw std::runtime_error("Cannot create file \"" + path + "\". It lies outside the links folder \"" +
                                     folder_ + "\".");
        // The page in the template's own code page; link texts it cannot
        // hold go in as character references.
        WritePageFile(path, Utf8ToCodePage(page + CRLF, s_.codePage));
    }

    const TLinkPageSettings& s_;
    std::vector<std::string>& log_;
    // Owned map, moved in from LoadLinksByCategory and looked up by category ID.
    std::unordered_map<int, std::vector<TLinkRow>> links_;
    // The links folder without trailing slashes, the base of every page path.
    const std::string folder_;
    const std::string homePage_;
};

}  // namespace

// One pass in list order, so a parent must come before its children: a child listed before its
// parent ends up at the top level.
TCategoryTree::TCategoryTree(const TLinkCategoryList& categories)
{
    std::unordered_map<int, TCategoryTreeNode*> nodes;  // first node of each ID
    for (const auto& record : categories) {
        auto node = std::make_unique<TCategoryTreeNode>();
        node->category = *record;
        // Taken before the unique_ptr is moved away; it stays valid because the node itself never
        // moves.
        TCategoryTreeNode* raw = node.get();
        auto parent = nodes.find(record->category_parent);
        if (parent != nodes.end()) {
            node->parent = parent->second;
            parent->second->children.push_back(std::move(node));
        } else {
            topLevel_.push_back(std::move(node));
        }
        // emplace leaves an existing entry alone, so a repeated ID keeps pointing at its first
        // node.
        nodes.emplace(record->ID, raw);
    }
}

std::string GetNodePath(const TCategoryTreeNode& node, char separator)
{
    std::vector<const TCategoryTreeNode*> ancestors;
    // Stops below the root, so the root's name never appears; for C under B under root R the
    // result is "B" plus the separator.
    for (const TCategoryTreeNode* a = node.parent; a && !IsRoot(*a); a = a->parent)
        ancestors.push_back(a);
    std::string path;
    // Ancestors were gathered innermost first, so they are appended in reverse.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        path += (*it)->category.category_name + separator;
    return path;
}

std::string SafeFolderName(const std::string& categoryName)
{
    std::string name = MakeSafeFileName(categoryName);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Backslash and control bytes become "-" on top of what MakeSafeFileName does; bytes from
        // 0x80 up are kept, so multibyte UTF-8 names survive.
        if (c == '\\' || u < 0x20 || u == 0x7F)
            c = '-';
    }
    // "" becomes "-", "." becomes "-" and ".." becomes "--": the length is kept, but the name can
    // never mean the current or parent folder.
    if (name.empty() || name == "." || name == "..")
        name.assign(name.empty() ? 1 : name.size(), '-');
    return name;
}

std::string CategoryFolder(const TCategoryTreeNode& node)
{
    if (IsRoot(node))
        return std::string();
    std::vector<const TCategoryTreeNode*> chain;
    // The node and its ancestors up to but not including the root, then joined outermost first,
    // e.g. SafeFolderName("Web Design") + "/" + SafeFolderName("Free Tools").
    for (const TCategoryTreeNode* n = &node; n && !IsRoot(*n); n = n->parent)
        chain.push_back(n);
    std::string folder;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!folder.empty())
            folder += '/';
        folder += SafeFolderName((*it)->category.category_name);
    }
    return folder;
}

std::string BuildSubDirectoriesHtml(const TCategoryTreeNode& node, const std::string& rootUrl,
                                    const std::string& extension)
{
    if (node.children.empty())
        return std::string();
    std::string html = std::string("<h2>Sub Directories</h2>") + CRLF;
    // One link per child, in child order; each href goes through CategoryFolder, so it matches the
    // folder that is actually written.
    for (const auto& k : node.children)
        html += "<a href=\"" + PageHref(rootUrl, CategoryFolder(*k), extension) + "\">" + k->category.category_name +
                "</a><br />" + CRLF;
    html += "<hr />";
    return html;
}

std::string JoinTemplateLines(const std::string& memoText)
{
    std::string out;
    // Leaves room for about one added CR per 16 bytes, plus a final CR LF.
    out.reserve(memoText.size() + memoText.size() / 16 + 2);
    size_t start = 0;
    size_t i = 0;
    while (i < memoText.size()) {
        const char c = memoText[i];
        if (c == '\r' || c == '\n') {
            out.append(memoText, start, i - start);
            out += CRLF;
            // CR LF counts as one break, while a lone CR or LF each ends a line, so "a\n\nb" gives
            // "a\r\n\r\nb\r\n".
            if (c == '\r' && i + 1 < memoText.size() && memoText[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // A last line without a break still gets CR LF; text ending in a break adds nothing more, and
    // empty input gives "".
    if (start < memoText.size()) {
        out.append(memoText, start, std::string::npos);
        out += CRLF;
    }
    return out;
}

bool PathInsideFolder(const std::string& folder, const std::string& path)
{
    // An empty folder, or a NUL byte in either string, never counts as inside.
    if (folder.empty() || folder.find('\0') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    const fs::path base = fs::path(WithoutTrailingSlashes(folder)).lexically_normal();
    const fs::path target = fs::path(path).lexically_normal();
    // lexically_relative yields an empty path when the two cannot be related, e.g. one absolute
    // and one relative, and "." when they are equal; both cases are rejected.
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || relative == "." || relative.is_absolute())
        return false;
    // A ".." part means the target climbs out, e.g. folder "/out" and path "/out/../x" normalise
    // to the relative "../x".
    for (const auto& part : relative)
        if (part == "..")
            return false;
    return true;
}

void GenerateLinkPages(int profileId, const TLinkPageSettings& settings, std::vector<std::string>& log)
{
    if (settings.linksFolder.empty() || settings.extension.empty())
        throw std::runtime_error("The links folder and the page extension must be set.");

    TLinkCategoryList categories;
    LoadLinkCategories(profileId, categories);
    const TCategoryTree tree(categories);
    // The tree keeps its own copies of the categories, so the list can be freed early.
    categories.clear();
    // With no categories nothing is written, not even the links folder or the home page.
    if (tree.TopLevel().empty())
        return;

    // The links are loaded before any folder is made, so a database failure leaves the disk
    // untouched.
    TLinkPageWriter writer(settings, log, LoadLinksByCategory(profileId));
    EnsureFolder(WithoutTrailingSlashes(settings.linksFolder));
    // Only the first top-level node's children appear on the home page, while the loop below
    // writes pages under every top-level node.
    writer.WriteHomePage(*tree.TopLevel().front());
    for (const auto& root : tree.TopLevel())
        writer.GenerateCategoryPages(*root);
}
