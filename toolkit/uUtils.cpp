/*
 * Turns a folder path into its cumulative prefixes and checks or creates each folder outermost
 * first; also lower-cases names and replaces characters unsafe in file names.
 */
#include "uUtils.h"

#include "FastStrings.h"
#include "uStrings.h"

#include <cerrno>
#include <sys/stat.h>

int SplitPathPrefixes(const std::string& path, std::vector<std::string>& list)
{
    std::string text = path;
    // A trailing "/" makes the last component a folder too: "/srv/links/a" becomes
    // "/srv/links/a/". An empty path becomes "/", which is dropped below, giving 0 entries.
    if (text.empty() || text.back() != '/')
        text += '/';
    std::string collapsed;
    // A "/" directly after another is skipped: "/srv//a" becomes "/srv/a/".
    for (char c : text)
        if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/'))
            collapsed += c;

    std::vector<std::string> prefixes;
    size_t from = 0;
    while (from < collapsed.size()) {
        size_t slash = collapsed.find('/', from);
        std::string piece = collapsed.substr(from, slash - from + 1);
        // Each piece keeps its slash and adds to the previous prefix: "/srv/a/" gives "/",
        // "/srv/", "/srv/a/". A relative "x/y" gives "x/" and "x/y/".
        prefixes.push_back(prefixes.empty() ? piece : prefixes.back() + piece);
        from = slash + 1;
    }
    // The root plays the part of the drive: it always exists and is never created.
    if (!prefixes.empty() && prefixes.front() == "/")
        prefixes.erase(prefixes.begin());
    // Appended: entries already in `list` stay before the new ones.
    list.insert(list.end(), prefixes.begin(), prefixes.end());
    return static_cast<int>(prefixes.size());
}

bool CheckFolders(const std::vector<std::string>& folders, bool create)
{
    bool result = true;
    for (const auto& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // An existing folder resets the result, so it is the outcome of the last folder
            // walked; an empty list gives true.
            result = true;
            continue;
        }
        if (!create)
            return false;
        // EEXIST also counts as success, as when the folder appears between the stat and the
        // mkdir; the 0755 mode is narrowed by the umask.
        result = ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
    }
    return result;
}

bool EnsureFolderPath(const std::string& path, bool create)
{
    std::vector<std::string> folders;
    SplitPathPrefixes(path, folders);
    return CheckFolders(folders, create);
}

namespace {
std::string ReplaceUnsafe(const std::string& name, bool keepSlash)
{
    // Lower-casing comes first, then each listed character is replaced in turn.
    std::string out = LowerCaseAscii(name);
    for (const char* bad : {" ", "?", "*", "/", "|", ":", "\"", ">", "<"}) {
        // Only "/" is kept for path names; every other listed character is replaced the same way.
        if (keepSlash && bad[0] == '/')
            continue;
        out = ReplaceFast(out, bad, "-", true);
    }
    return out;
}
}

std::string MakeSafeFileName(const std::string& name)
{
    return ReplaceUnsafe(name, false);
}

std::string MakeSafePathName(const std::string& name)
{
    return ReplaceUnsafe(name, true);
}
