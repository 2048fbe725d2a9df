/*
 * Tests drive TIniFile against real files in a per-test temporary folder: the fixture writes exact
 * bytes to settings.ini, then each case builds a fresh TIniFile on that path and checks both the
 * values read back and the bytes left on disk. Read cases fix the lookup rules: names match
 * ignoring case and padding, the first match wins, and anything malformed or absent yields the
 * default. Write cases require that only the target line changes, that line endings and a byte
 * order mark survive, and that refused input leaves the file untouched. The last test covers the
 * process-wide settings file name and its override.
 */
#include "uIniFile.h"

#include "TempDatabase.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Declared before path on purpose: members initialise in declaration order, so folder exists
    // when path's initializer calls folder.Path().
    TTempFolder folder;
    std::string path = folder.Path() + "/settings.ini";

    void Put(const std::string& content)
    {
        // Binary mode keeps "\r\n" and the byte order mark exactly as given, and the temporary
        // stream closes at the end of the statement, so the file is complete before any TIniFile
        // opens it.
        std::ofstream(path, std::ios::binary) << content;
    }
    size_t FilesInFolder() const
    {
        // Counts every entry in the folder, so a leftover helper file written beside settings.ini
        // would raise the count above one.
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()));
    }
};

TEST_F(IniFileTest, ReadsLikeTheWindowsProfileRoutines)
{
    // Mixes a byte order mark, CRLF and LF endings, a comment, a padded key, a duplicate key, a
    // line without '=', a padded section name and a second [columns] section.
    Put("\xEF\xBB\xBF[Top]\r\n"
        "first=bom line\r\n"
        "stray=second line\n"
        "[Columns]\n"
        "; lvLinks=commented out\n"
        "  LvLinks  =  60 200  80  \n"
        "lvLinks=second copy\n"
        "noequals\n"
        "lvQuoted=\"a,b\", c\n"
        "lvEmpty=\n"
        "[ other ]\n"
        "lvOther=1\n"
        "[columns]\n"
        "lvLate=in a repeated section\n");
    TIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"top", "FIRST", "bom line"},
        {"Top", "stray", "second line"},
        {"COLUMNS", "lvlinks", "60 200  80"},    // case ignored, blanks trimmed, first key wins
        {"Columns", "lvQuoted", "\"a,b\", c"},   // raw text
        {"Columns", "lvEmpty", ""},
        {"Columns", "noequals", "<default>"},
        {"Columns", "; lvLinks", "<default>"},
        {"Other", "lvOther", "1"},
        {"Columns", "lvLate", "<default>"},  // only the first [Columns] counts
        {"Missing", "lvLinks", "<default>"},
    };
    for (const Case& c : cases) {
        // Labels any failure with section/key, since all cases share one EXPECT.
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
    }
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    EXPECT_TRUE(ini.ValueExists("columns", "LVEMPTY"));
    EXPECT_FALSE(ini.ValueExists("Other", "lvLinks"));
}

// The first read runs before anything is written, so the file does not exist; the directory then
// makes opening fail in a different way.
TEST_F(IniFileTest, MissingOrUnreadableFileReadsAsEmpty)
{
    EXPECT_EQ(TIniFile(path).ReadString("Columns", "lvLinks", "dflt"), "dflt");
    fs::create_directory(path);  // a folder where the file should be
    EXPECT_EQ(TIniFile(path).ReadString("Columns", "lvLinks", "dflt"), "dflt");
    EXPECT_EQ(TIniFile(path).ReadInteger("Columns", "lvLinks", 7), 7);
}

TEST_F(IniFileTest, ReadIntegerFallsBackOnAnythingButA32BitNumber)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},          {"-17", -17},       {"+5", 5},         {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN}, {"2147483648", -1}, {"99999999999999999999", -1},
        {"12abc", -1},       {"", -1},           {"-", -1},         {"0x10", -1},
        {"1 2", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case rewrites the file and opens a new TIniFile, so no case sees an earlier case's
        // content.
        Put(std::string("[S]\nk=") + c.text + "\n");
        EXPECT_EQ(TIniFile(path).ReadInteger("S", "k", -1), c.expected);
    }
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine)
{
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"existing key keeps its spelling and position",
         "; comment\n[Other]\nlvLinks=1\n[COLUMNS]\n  LVLINKS = 1 2 3\nlvBack=9\n",
         "Columns", "lvLinks", "60 200",
         "; comment\n[Other]\nlvLinks=1\n[COLUMNS]\nLVLINKS=60 200\nlvBack=9\n"},
        {"new key goes after the section's last line, before blank lines",
         "[Columns]\nlvA=1\n\n[Next]\nx=y\n",
         "columns", "lvB", "2",
         "[Columns]\nlvA=1\nlvB=2\n\n[Next]\nx=y\n"},
        {"new section is appended; a last line without a break gets one",
         "[Other]\nkeep me",
         "Columns", "lvLinks", "5",
         "[Other]\nkeep me\n[Columns]\nlvLinks=5\n"},
        {"CRLF files stay CRLF",
         "[Columns]\r\nlvA=1\r\nunknown line\r\n",
         "Columns", "lvB", "2",
         "[Columns]\r\nlvA=1\r\nunknown line\r\nlvB=2\r\n"},
        {"section header as the last line without a break",
         "[Columns]",
         "Columns", "lvA", "1",
         "[Columns]\nlvA=1\n"},
        {"only the first of two matching sections changes",
         "[Columns]\nlvA=1\n[Columns]\nlvA=2\n",
         "Columns", "lvA", "3",
         "[Columns]\nlvA=3\n[Columns]\nlvA=2\n"},
        {"byte order mark survives",
         "\xEF\xBB\xBF[Columns]\nlvA=1\n",
         "Columns", "lvA", "2",
         "\xEF\xBB\xBF[Columns]\nlvA=2\n"},
        {"value with equals signs and quotes is written raw",
         "",
         "Columns", "lvA", "a=\"b\";c",
         "[Columns]\nlvA=a=\"b\";c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        TIniFile ini(path);
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value));
        EXPECT_EQ(ReadFile(path), c.after);
        // The writer's own view must agree with a fresh reader of the file, so state held in
        // memory cannot drift from disk.
        EXPECT_EQ(ini.ReadString(c.section, c.key), TIniFile(path).ReadString(c.section, c.key));
    }
    // Eight writes leave only settings.ini, so nothing used during a write may remain.
    EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(IniFileTest, WriteCreatesMissingFileAndRoundTrips)
{
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteInteger("Columns", "count", -12));
    ASSERT_TRUE(ini.WriteString("Columns", "lvLinks", "60 200 80"));
    // WriteInteger stores plain decimal, and keys appear in the order they were written.
    EXPECT_EQ(ReadFile(path), "[Columns]\ncount=-12\nlvLinks=60 200 80\n");
    EXPECT_EQ(ini.ReadInteger("columns", "COUNT", 0), -12);
    EXPECT_EQ(ini.ReadString("Columns", "lvlinks"), "60 200 80");
    EXPECT_TRUE(ini.UpdateFile());
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFileAlone)
{
    const std::string before = "[Columns]\nlvA=1\n";
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"line break in value would inject a section", "Columns", "lvA", "1\n[Evil]\nx=1"},
        {"carriage return in value", "Columns", "lvA", "1\r2"},
        {"line break in key", "Columns", "lv\nA", "1"},
        {"equals sign in key", "Columns", "lv=A", "1"},
        {"key that reads as a section", "Columns", "[lvA", "1"},
        {"key that reads as a comment", "Columns", ";lvA", "1"},
        {"bracket in section", "Col]umns", "lvA", "1"},
        {"empty key", "Columns", "  ", "1"},
        {"empty section", "", "lvA", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(before);
        EXPECT_FALSE(TIniFile(path).WriteString(c.section, c.key, c.value));
        EXPECT_EQ(ReadFile(path), before);
    }
}

TEST_F(IniFileTest, WriteThatCannotOpenTheFileReportsFailure)
{
    // The parent folders do not exist, and the write must fail rather than create them.
    EXPECT_FALSE(TIniFile(folder.Path() + "/no/such/folder/settings.ini").WriteString("Columns", "lvA", "1"));
    fs::create_directory(path);
    EXPECT_FALSE(TIniFile(path).WriteString("Columns", "lvA", "1"));
    // A failed write must not remove or replace the directory standing at path.
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(IniFileTest, WriteGoesThroughASymbolicLinkAndKeepsPermissions)
{
    const std::string real = folder.Path() + "/real.ini";
    std::ofstream(real) << "[Columns]\nlvA=1\n";
    // Mode is owner read/write plus group read; the write must keep exactly this mode on the
    // target.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, path);
    ASSERT_TRUE(TIniFile(path).WriteString("Columns", "lvA", "2"));
    // The link itself must stay a link while its target receives the new content.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadFile(real), "[Columns]\nlvA=2\n");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SettingsFileName, BesideTheProgramUnlessOverridden)
{
    EXPECT_EQ(fs::path(GetSettingsFileName()).filename(), "settings.ini");
    SetSettingsFileNameOverride("/tmp/x/settings.ini");
    EXPECT_EQ(GetSettingsFileName(), "/tmp/x/settings.ini");
    // An empty string clears the override; this state is process-wide, so clearing it keeps later
    // tests on the normal name.
    SetSettingsFileNameOverride("");
    EXPECT_NE(GetSettingsFileName(), "/tmp/x/settings.ini");
}

}  // namespace
