/*
 * Checks three path helpers against tables of inputs and expected results. SplitPathPrefixes
 * appends each cumulative folder prefix to a list the caller already holds. EnsureFolderPath
 * either only checks a nested folder chain inside a temporary folder or also creates it. The two
 * safe-name makers rewrite a display name for use as a file name or as a relative path. Each table
 * case runs under SCOPED_TRACE, so a failure names its input.
 */
#include "TempDatabase.h"
#include "uUtils.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(SplitPathPrefixes, GivesCumulativeFoldersWithoutTheRoot)
{
    struct TCase {
        const char* path;
        std::vector<std::string> prefixes;
    };
    const TCase cases[] = {
        {"/tmp/links/a", {"/tmp/", "/tmp/links/", "/tmp/links/a/"}},
        {"/tmp//links", {"/tmp/", "/tmp/links/"}},
        {"/tmp/links/", {"/tmp/", "/tmp/links/"}},
        {"/", {}},
        {"", {}},
        {"links/a", {"links/", "links/a/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The list starts with one entry, so each case proves the function appends rather than
        // clears. The return value counts only the added prefixes.
        std::vector<std::string> list{"kept"};
        EXPECT_EQ(SplitPathPrefixes(c.path, list), static_cast<int>(c.prefixes.size()));
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.prefixes.begin(), c.prefixes.end());
        EXPECT_EQ(list, expected);
    }
}

TEST(EnsureFolderPath, CreatesMissingFoldersOutermostFirstOrStopsAtTheFirstMissing)
{
    TTempFolder root;
    std::string deep = root.Path() + "/a/b/c";
    // With creation off, a missing chain gives false, and not even the outermost folder is
    // created.
    EXPECT_FALSE(EnsureFolderPath(deep, false));
    EXPECT_FALSE(fs::exists(root.Path() + "/a"));
    EXPECT_TRUE(EnsureFolderPath(deep, true));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(EnsureFolderPath(deep, false));

    // A file where a folder should be: the creation fails and says so.
    std::ofstream(root.Path() + "/file") << "x";
    EXPECT_FALSE(EnsureFolderPath(root.Path() + "/file/sub", true));
}

TEST(MakeSafeNames, ReplaceWhatCannotStandInAFileName)
{
    struct TCase {
        const char* name;
        const char* file;
        const char* path;
    };
    // In the first case the slash survives only in the path form: MakeSafePathName keeps "/" as a
    // separator, while MakeSafeFileName turns it into "-".
    const TCase cases[] = {
        {"What's New? A/B", "what's-new--a-b", "what's-new--a/b"},
        {"Tools\\Web Sites", "tools\\web-sites", "tools\\web-sites"},
        {"a*b|c:d\"e>f<g", "a-b-c-d-e-f-g", "a-b-c-d-e-f-g"},
        {"Caf\xc3\x89", "caf\xc3\x89", "caf\xc3\x89"},  // only ASCII letters fold
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeSafeFileName(c.name), c.file);
        EXPECT_EQ(MakeSafePathName(c.name), c.path);
    }
}
