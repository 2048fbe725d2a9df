#pragma once
// Folders of the generated link directory and the names its files get.
#include <string>
#include <vector>

// Fills `list` with the cumulative folder prefixes of `path`, each ending in
// "/", outermost first, without the file-system root: "/srv/links/a" gives
// "/srv/", "/srv/links/", "/srv/links/a/". Runs of "/" count as one. The
// number of entries.
int SplitPathPrefixes(const std::string& path, std::vector<std::string>& list);
// Walks the folders outermost first: an existing folder gives True; a missing
// one gives False and stops the walk unless `create`, when it is created and
// its creation's outcome is the result so far.
bool CheckFolders(const std::vector<std::string>& folders, bool create);
bool EnsureFolderPath(const std::string& path, bool create);

// Lower-cased (ASCII) with blanks and ? * / | : " > < replaced by "-".
std::string MakeSafeFileName(const std::string& name);
// The same with "/" left in place.
std::string MakeSafePathName(const std::string& name);
