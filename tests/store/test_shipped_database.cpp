/*
 * Checks the database file shipped with the program and the build tool that creates and installs
 * it. TReader opens a file read-only through SQLite and returns rows as strings. The fixture tests
 * use it to compare the shipped schema with kTables, to check the seed rows in engines,
 * directories and formtags, and to confirm the project tables are empty. RunMkdb spawns the tool
 * at SEOMV_MKDB and returns its exit status. The install and create tests then check file bytes,
 * modification time, permission bits and that nothing else is left in the folder.
 */
#include "TempDatabase.h"
#include "uDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// Declared for posix_spawn, so the tool runs with the test's environment.
extern char** environ;

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Read-only queries on one file; every row as strings.
class TReader {
public:
    // Read-only, so a missing file makes the open fail and the constructor throw rather than
    // create a database.
    explicit TReader(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~TReader() { sqlite3_close(db_); }

    // A statement that fails to prepare is recorded as a test failure and yields no rows. NULL
    // columns read as empty strings, so NULL and '' compare equal in these tests.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        std::vector<std::vector<std::string>> rows;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    // Takes the first column of each row; at() throws if a row has no columns.
    std::vector<std::string> Column(const std::string& sql) const
    {
        std::vector<std::string> out;
        for (auto& row : Rows(sql))
            out.push_back(row.at(0));
        return out;
    }

    // For queries such as count(*): parses the first column of the first row as an integer.
    int64_t Count(const std::string& sql) const { return std::stoll(Column(sql).at(0)); }

private:
    sqlite3* db_ = nullptr;
};

// argv[0] is the tool's path, and the argv pointers point into all, which outlives the spawn and
// the wait. Returns -1 when spawning or waiting fails. A normal exit gives its status, and a death
// by signal gives 128 plus the signal number, so SIGKILL gives 137; any abnormal end is therefore
// nonzero.
int RunMkdb(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {SEOMV_MKDB};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, SEOMV_MKDB, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sorted, so comparing with an exact list catches stray temporary or journal files.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A std::map iterates in name order, matching the ORDER BY name query. Each column list is in
// declaration order, compared against cid order.
const std::map<std::string, std::vector<std::string>> kTables = {
    {"profiles", {"ID", "profile_name"}},
    {"settings", {"profile_id", "setting_name", "setting_value"}},
    {"profile_data",
     {"profile_id", "page_url", "link_title", "site_description", "keywords", "first_name", "last_name", "email",
      "username", "password", "reciprocal_url", "owner_name"}},
    {"link_categories", {"ID", "profile_id", "category_name", "category_parent"}},
    {"link_outgoing",
     {"ID", "profile_id", "link_status", "link_type", "outgoing_url", "link_category", "anchor", "description",
      "reciprocal_url", "contact_email", "page_rank", "meta_description", "meta_keywords", "date_added",
      "date_removed", "date_reminder", "date_renewal"}},
    {"keywords", {"ID", "profile_id", "keyword", "url"}},
    {"keyword_data", {"keyword_id", "engine_name", "date", "position", "backlinks"}},
    {"inbox", {"ID", "profile_id", "mess_date", "mess_from", "mess_subject", "mess_body"}},
    {"outbox", {"ID", "profile_id", "mess_toname", "mess_toemail", "mess_subject", "mess_body", "mess_status"}},
    {"engines", {"engine_name", "engine_setting", "engine_value"}},
    {"directories", {"ID", "dir_name", "dir_parent", "dir_url", "dir_submit_url"}},
    {"formtags", {"tag_name", "tag_value"}},
};

class ShippedDatabase : public testing::Test {
protected:
    // Opens the shipped file for each test; if it cannot be opened the TReader constructor throws
    // and the test fails.
    TReader db{ShippedDatabasePath()};
};

}  // namespace

TEST_F(ShippedDatabase, HasTheTwelveTablesWithTheirColumns)
{
    // Names beginning with sqlite_ are SQLite's internal tables and are left out.
    std::vector<std::string> names = db.Column(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::vector<std::string> expected;
    for (const auto& [name, columns] : kTables)
        expected.push_back(name);
    EXPECT_EQ(names, expected);
    for (const auto& [table, columns] : kTables)
        EXPECT_EQ(db.Column("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"), columns) << table;
}

TEST_F(ShippedDatabase, EveryTableOpensThroughTheCursor)
{
    // The cursor opens a scratch database instead of the shipped file.
    TTempDatabase copy;
    for (const auto& [table, columns] : kTables) {
        TTableCursor t;
        ASSERT_NO_THROW(t.Open(copy.Path(), table)) << table;
        for (const auto& column : columns)
            EXPECT_NO_THROW(t.FieldByName(column)) << table << "." << column;
    }
}

// For each engine, each URL setting must exist exactly once, start with http and contain every
// placeholder named for it. Each engine also needs at least one non-empty search_option row.
TEST_F(ShippedDatabase, EnginesCarryTheTemplatesTheirUsersFillIn)
{
    struct Case {
        std::string setting;
        std::vector<std::string> placeholders;
    };
    const std::vector<Case> cases = {
        {"forms_url", {"MY_SEARCH_TYPE", "MY_SEARCH_TERM", "MY_START_NUM", "MY_NUM_PER_PAGE"}},
        {"backlinks_url", {"MY_URL", "MY_START_NUM", "MY_NUM_PER_PAGE"}},
        {"position_url", {"MY_SEARCH_TERM", "MY_START_NUM", "MY_NUM_PER_PAGE"}},
    };
    for (const std::string engine : {"google", "yahoo", "msn"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(engine + " " + c.setting);
            auto values = db.Column("SELECT engine_value FROM engines WHERE engine_name = '" + engine +
                                    "' AND engine_setting = '" + c.setting + "'");
            ASSERT_EQ(values.size(), 1u);
            EXPECT_THAT(values[0], testing::StartsWith("http"));
            for (const auto& p : c.placeholders)
                EXPECT_THAT(values[0], HasSubstr(p));
        }
        auto options = db.Column("SELECT engine_value FROM engines WHERE engine_name = '" + engine +
                                 "' AND engine_setting = 'search_option'");
        EXPECT_GE(options.size(), 1u) << engine;
        for (const auto& o : options)
            EXPECT_FALSE(o.empty()) << engine;
    }
}

// Directories form exactly two levels: rows with dir_parent 0 are groups, and every other row must
// point at an existing group. For example, a row with parent 2 needs row 2 to exist with parent 0.
// At least two groups, and at least two groups with two or more children, are required.
TEST_F(ShippedDatabase, DirectoriesAreGroupsOfDirectories)
{
    std::map<std::string, std::string> parentOf;  // ID -> dir_parent
    for (const auto& row : db.Rows("SELECT ID, dir_parent FROM directories"))
        parentOf[row[0]] = row[1];
    std::map<std::string, int> childrenOf;
    for (const auto& [id, parent] : parentOf) {
        if (parent == "0")
            continue;
        ASSERT_TRUE(parentOf.count(parent)) << "directory " << id << " has no parent row " << parent;
        EXPECT_EQ(parentOf[parent], "0") << "directory " << id << " hangs below another directory";
        ++childrenOf[parent];
    }
    int groups = 0;
    for (const auto& [id, parent] : parentOf)
        if (parent == "0")
            ++groups;
    int fullGroups = 0;
    for (const auto& [group, n] : childrenOf)
        if (n >= 2)
            ++fullGroups;
    EXPECT_GE(groups, 2);
    EXPECT_GE(fullGroups, 2);
    EXPECT_EQ(db.Count("SELECT count(*) FROM directories WHERE dir_parent IS NULL"), 0);
    // Every directory below a group needs a name and a submit URL.
    EXPECT_EQ(db.Count("SELECT count(*) FROM directories WHERE dir_parent <> 0 AND "
                       "(coalesce(dir_name, '') = '' OR coalesce(dir_submit_url, '') = '')"),
              0);
}

// Every form tag must name a profile_data column other than profile_id.
TEST_F(ShippedDatabase, FormTagsNameProjectDataColumns)
{
    const auto& columns = kTables.at("profile_data");
    auto tags = db.Column("SELECT DISTINCT tag_name FROM formtags");
    EXPECT_FALSE(tags.empty());
    for (const auto& tag : tags) {
        EXPECT_NE(std::find(columns.begin(), columns.end(), tag), columns.end()) << tag;
        EXPECT_NE(tag, "profile_id");
    }
}

TEST_F(ShippedDatabase, ProjectTablesAreEmpty)
{
    // The shipped file must hold no project data, only the seed tables.
    for (const char* table : {"profiles", "settings", "profile_data", "link_categories", "link_outgoing", "keywords",
                              "keyword_data", "inbox", "outbox"})
        EXPECT_EQ(db.Count(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

// ---- the build tool ---------------------------------------------------------

TEST(ShippedDatabaseInstall, LeavesAnExistingDatabaseUntouched)
{
    TTempFolder folder;
    const std::string dest = folder.Path() + "/seomv.mdb";
    // Copies the shipped file and adds a project row, so the destination differs from what install
    // would write.
    CopyFile(ShippedDatabasePath(), dest);
    {
        TTableCursor t;
        t.Open(dest, "profiles");
        t.Insert();
        t.FieldByName("profile_name").SetAsString("the user's project");
        t.Post();
    }
    // Connections to the database are released before the file's bytes are read.
    ReleaseDatabaseConnections();
    const std::string before = ReadFile(dest);
    // Precondition: without this difference, an overwrite by install would go unnoticed.
    ASSERT_NE(before, ReadFile(ShippedDatabasePath()));
    auto mtime = fs::last_write_time(dest);

    EXPECT_EQ(RunMkdb({"install", ShippedDatabasePath(), dest}), 0);
    EXPECT_EQ(ReadFile(dest), before);
    // Bytes and modification time are both unchanged, so install did not rewrite the file even
    // with the same content.
    EXPECT_EQ(fs::last_write_time(dest), mtime);
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"seomv.mdb"});
}

// The database comes to hold the projects' passwords: the build makes it
// readable and writable by its owner only, whatever the umask.
TEST(ShippedDatabaseInstall, CreatesAMissingDatabaseAsShipped)
{
    TTempFolder folder;
    const std::string dest = folder.Path() + "/seomv.mdb";
    // Under umask 022 a default create would give 0644; expecting 0600 shows the tool sets the
    // mode itself. The old umask is restored right after.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(RunMkdb({"install", ShippedDatabasePath(), dest}), 0);
    ::umask(mask);
    ASSERT_TRUE(fs::exists(dest));
    EXPECT_EQ(FileMode(dest), 0600u);
    EXPECT_EQ(FileMode(ShippedDatabasePath()), 0600u);
    // Install copies the shipped file byte for byte.
    EXPECT_EQ(ReadFile(dest), ReadFile(ShippedDatabasePath()));
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"seomv.mdb"});
    TTableCursor t;
    EXPECT_NO_THROW(t.Open(dest, "engines"));
    // The engines table of the installed copy holds rows.
    EXPECT_FALSE(t.Eof());
}

TEST(ShippedDatabaseCreate, BuildsTheScriptIntoAWorkingFile)
{
    TTempFolder folder;
    const std::string out = folder.Path() + "/built.mdb";
    const mode_t mask = ::umask(022);
    // Builds a new file from the schema script instead of copying the shipped one.
    ASSERT_EQ(RunMkdb({"create", SEOMV_SCHEMA_SCRIPT, out}), 0);
    ::umask(mask);
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"built.mdb"});
    EXPECT_EQ(FileMode(out), 0600u);
    TReader built(out);
    TReader shipped(ShippedDatabasePath());
    // Each table's rows must equal the shipped file's rows, so the script and the shipped file
    // match.
    for (const auto& [table, columns] : kTables)
        EXPECT_EQ(built.Rows("SELECT * FROM " + table), shipped.Rows("SELECT * FROM " + table)) << table;
}

TEST(ShippedDatabaseCreate, BrokenScriptFailsAndLeavesNoFile)
{
    struct Case {
        const char* name;
        const char* script;  // nullptr: no script file at all
    };
    // The cases cover a syntax error, a failure after earlier statements succeeded, a constraint
    // violation and a missing script. Each must end nonzero with no output file and no leftovers.
    const std::vector<Case> cases = {
        {"syntax error", "CREATE TABLE t (a INTEGER;\n"},
        {"error after good statements",
         "CREATE TABLE t (a INTEGER);\nINSERT INTO t VALUES (1);\nINSERT INTO missing VALUES (2);\n"},
        {"constraint violation", "CREATE TABLE t (a INTEGER PRIMARY KEY);\nINSERT INTO t VALUES (1), (1);\n"},
        {"missing script", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        const std::string script = folder.Path() + "/script.sql";
        // The missing-script case writes nothing, so the folder starts empty.
        if (c.script)
            std::ofstream(script) << c.script;
        const std::string out = folder.Path() + "/out.mdb";
        EXPECT_NE(RunMkdb({"create", script, out}), 0);
        EXPECT_FALSE(fs::exists(out));
        std::vector<std::string> expected;
        if (c.script)
            expected.push_back("script.sql");
        // Only the script may remain; a partial output or journal file fails this check.
        EXPECT_EQ(FilesIn(folder.Path()), expected) << "something was left behind";
    }
}

TEST(ShippedDatabaseCreate, WrongArgumentsAreRefused)
{
    TTempFolder folder;
    // The cases give too few arguments for each command and one unknown command; none may create a
    // file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"create"},
        {"create", SEOMV_SCHEMA_SCRIPT},
        {"install", ShippedDatabasePath()},
        {"copy", ShippedDatabasePath(), folder.Path() + "/x.mdb"},
    };
    for (const auto& args : cases)
        EXPECT_NE(RunMkdb(args), 0) << testing::PrintToString(args);
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
}
