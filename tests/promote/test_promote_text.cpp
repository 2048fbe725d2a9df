// What the Promote tabs compute without widgets: the backlink query, the
// export of the backlinks list and its file, the directory rows and the
// submission history.
#include "PromoteTabSupport.h"
#include "TempDatabase.h"
#include "myListView.h"
#include "uPromoteData.h"
#include "uPromoteText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Every placeholder, in any case, is replaced by the competitor URL percent-encoded as one query
// value; MY_START_NUM stays as written.
TEST(BacklinksTemplate, EveryMyUrlGetsTheCompetitorsUrlAsOneQueryValue)
{
    struct TCase {
        const char* name;
        std::string urlTemplate, competitor, expected;
    };
    const TCase cases[] = {
        {"both of the shipped msn row", "http://www.bing.com/search?q=inbody:MY_URL+-site:MY_URL&first=MY_START_NUM",
         "www.rival.com", "http://www.bing.com/search?q=inbody:www.rival.com+-site:www.rival.com&first=MY_START_NUM"},
        {"any case", "q=link:my_url&x=My_Url", "a.com", "q=link:a.com&x=a.com"},
        {"& # + blank and ? cannot break the query", "q=link:MY_URL&num=1", "http://r.com/a b?x=1&y=2#top+",
         "q=link:http%3A%2F%2Fr.com%2Fa%20b%3Fx%3D1%26y%3D2%23top%2B&num=1"},
        {"utf-8 bytes", "q=MY_URL", "http://b\xc3\xa4r.de", "q=http%3A%2F%2Fb%C3%A4r.de"},
        {"unreserved stay", "q=MY_URL", "a-b.c_d~e", "q=a-b.c_d~e"},
        {"no placeholder", "http://x/?q=1", "a.com", "http://x/?q=1"},
        {"empty url", "q=MY_URL&n=1", "", "q=&n=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FillBacklinksTemplate(c.urlTemplate, c.competitor), c.expected);
    }
}

TEST(BacklinksExport, TheFileNameChoosesTheFormat)
{
    struct TCase {
        const char* name;
        bool html;
    };
    // The expectations match a case-sensitive search for ".html" anywhere in the path: ".HTML" and
    // ".htm" give CSV, while ".html.txt" and a ".html" folder give HTML.
    for (const TCase& c : {TCase{"/tmp/a.html", true}, TCase{"/tmp/a.HTML", false}, TCase{"/tmp/a.html.txt", true},
                           TCase{"/tmp/a.htm", false}, TCase{"/tmp/a.csv", false}, TCase{"/tmp/x.html/a", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsHtmlExportName(c.name), c.html);
    }
}

TEST(BacklinksExport, CsvLinesAreTrimmedAndQuoteWhatWouldSplitThem)
{
    // Each row holds site, page URL, title, a number and a description; a row with fewer fields is
    // dropped, while an all-empty row still gives ";;;;".
    const std::vector<TBacklinkRow> rows = {
        {"http://www.a.com ", "http://www.a.com/links.html ", " A links ", "5", "No description"},
        {"http://b.com", "http://b.com/x;y", "Say \"hi\"", "", "two\r\nlines"},
        {"http://c.com", "http://c.com/", "caf\xc3\xa9 \"", "0", "cr\ronly;lf\nonly"},
        {"http://short.com", "http://short.com/"},  // a row without all fields is left out
        {"", "", "", "", ""},
    };
    // Fields are trimmed and joined by ";" with CRLF after each row; a field holding ";", a quote,
    // CR or LF is quoted, with inner quotes doubled.
    EXPECT_EQ(BacklinksExportText(rows, false),
              "http://www.a.com;http://www.a.com/links.html;A links;5;No description\r\n"
              "http://b.com;\"http://b.com/x;y\";\"Say \"\"hi\"\"\";;\"two\r\nlines\"\r\n"
              "http://c.com;http://c.com/;\"caf\xc3\xa9 \"\"\";0;\"cr\ronly;lf\nonly\"\r\n"
              ";;;;\r\n");
}

TEST(BacklinksExport, HtmlLinesEscapeAddressesAndTitles)
{
    // HTML lines use the page URL as href and the title as link text; the href keeps its trailing
    // blank.
    const std::vector<TBacklinkRow> rows = {
        {"http://www.a.com ", "http://www.a.com/links.html ", "A links", "5", "d"},
        {"http://e.com", "http://e.com/?a=1&b=\"2\"", "<script>alert('x')</script> & more", "", ""},
        {"http://u.com", "http://u.com/", "\xc3\xbc", "", ""},
        {"http://short.com"},
    };
    // &, quotes, < and > and the apostrophe are escaped as entities, while UTF-8 bytes pass
    // through unchanged.
    EXPECT_EQ(BacklinksExportText(rows, true),
              "<a href=\"http://www.a.com/links.html \" target=\"_blank\">A links</a><br>\r\n"
              "<a href=\"http://e.com/?a=1&amp;b=&quot;2&quot;\" target=\"_blank\">"
              "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more</a><br>\r\n"
              "<a href=\"http://u.com/\" target=\"_blank\">\xc3\xbc</a><br>\r\n");
}

TEST(BacklinksExport, WritingReplacesTheFileOrLeavesItAsItWas)
{
    TTempFolder folder;
    const std::string path = folder.Path() + "/out.csv";
    // Writing an existing path replaces its whole contents.
    WriteTextFile(path, "old contents\r\n");
    WriteTextFile(path, "a;b\r\n");
    EXPECT_EQ(ReadFile(path), "a;b\r\n");
    size_t files = 0;
    // Counts the folder's entries to show the write leaves nothing besides the target file.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "nothing left beside the file";

    // A folder that refuses new files: the write fails with the name and the old file stays.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    bool refused = true;
    if (std::FILE* probe = std::fopen((folder.Path() + "/probe").c_str(), "w")) {
        // root writes anyway; the missing folder below covers the failure then
        std::fclose(probe);
        refused = false;
    }
    if (refused) {
        try {
            // A refused write throws runtime_error naming the path and leaves the earlier contents
            // intact.
            WriteTextFile(path, "new");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(path), "a;b\r\n");
    }
    ::chmod(folder.Path().c_str(), 0755);
    // A path inside folders that do not exist fails even for root.
    const std::string missing = folder.Path() + "/no/such/folder/out.csv";
    try {
        WriteTextFile(missing, "x");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST(DirectoryRows, GroupsAndTheirDirectoriesInTableOrderEachByItsId)
{
    TTempDatabase db;
    // Rows are id, name, parent id, site URL, submit URL, in table order.
    SetDirectories({
        {10, "Group B", 0, "", ""},
        {3, "dir one", 10, "http://one.com/", " http://one.com/add "},
        {20, "Group A", 0, "", ""},
        {4, "Dir One", 10, "http://ONE.com/", "http://one.com/other"},
        {5, "Group A", 20, " http://ga.com/ ", "http://ga.com/submit"},
        {6, "Orphan", 99, "http://o.com/", "http://o.com/add"},
        {7, "Child of a directory", 3, "http://c.com/", "http://c.com/add"},
        {8, "No parent", -1, "http://n.com/", "http://n.com/add"},
        {9, " Leading", 20, "http://l.com/", "http://l.com/add"},
    });
    const auto groups = LoadDirectoryGroups();
    std::vector<std::string> shape;
    for (const auto& g : groups) {
        shape.push_back(g.group.dir_name + "#" + std::to_string(g.group.ID));
        for (const auto& d : g.directories)
            shape.push_back("  " + d.dir_name + "#" + std::to_string(d.ID));
    }
    // Groups (parent 0) and their directories keep table order; orphans, children of directories
    // and parent -1 are left out, and names keep their case and blanks.
    EXPECT_EQ(shape, (std::vector<std::string>{"Group B#10", "  dir one#3", "  Dir One#4", "Group A#20",
                                               "  Group A#5", "   Leading#9"}));

    struct TCase {
        int id;
        std::string submit, site;
    };
    // Both URLs come back trimmed with their case kept; group ids and unknown ids give empty
    // strings.
    for (const TCase& c : {TCase{3, "http://one.com/add", "http://one.com/"}, TCase{4, "http://one.com/other", "http://ONE.com/"},
                           TCase{5, "http://ga.com/submit", "http://ga.com/"}, TCase{9, "http://l.com/add", "http://l.com/"},
                           TCase{20, "", ""}, TCase{10, "", ""}, TCase{1234, "", ""}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GetDirectorySubmitUrl(c.id), c.submit);
        EXPECT_EQ(GetDirectoryUrl(c.id), c.site);
    }
    SetDirectories({});
    EXPECT_TRUE(LoadDirectoryGroups().empty());
}

TEST(DirectoryRows, OnlyWebAddressesMayBeOpened)
{
    struct TCase {
        const char* url;
        bool web;
    };
    for (const TCase& c : {TCase{"http://a.com/add", true}, TCase{" HTTPS://a.com/ ", true}, TCase{"Http://x", true},
                           TCase{"javascript:alert(1)", false}, TCase{"file:///etc/passwd", false},
                           TCase{"ftp://a.com/", false}, TCase{"a.com/add", false}, TCase{"http://", false},
                           TCase{"", false}, TCase{"data:text/html,<b>x</b>", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsWebAddress(c.url), c.web);
    }
}

TEST(SubmissionHistory, EveryLinkOfTheProjectInTableOrder)
{
    TTempDatabase db;
    const int mine = AddProjectRow(db.Path(), "Mine");
    const int other = AddProjectRow(db.Path(), "Other");
    const TDateTime day = TDateTime::Encode(2024, 3, 5);
    const int a = AddLink(mine, "http://www.Partner.com:8080/links.html", day);
    AddLink(other, "http://other.com/", day);
    // The last two arguments set link flags; a link with either flag set is still listed.
    const int b = AddLink(mine, "https://inactive.org/", day, 1, 0);
    const int c = AddLink(mine, "outbound.net/page", TDateTime(), 0, 1);

    const auto rows = LoadSubmissionHistory(mine);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].linkId, a);
    EXPECT_EQ(rows[0].date, ShortDateText(day));
    EXPECT_EQ(rows[0].domain, "Partner.com:8080");
    EXPECT_EQ(rows[0].url, "http://www.Partner.com:8080/links.html");
    EXPECT_EQ(rows[1].linkId, b);
    EXPECT_EQ(rows[1].domain, "inactive.org");
    EXPECT_EQ(rows[2].linkId, c);
    // A URL without a scheme is still listed; an unknown project yields no rows.
    EXPECT_EQ(rows[2].date, ShortDateText(TDateTime::Encode(1899, 12, 30)));  // never set: day zero
    EXPECT_TRUE(LoadSubmissionHistory(other + 100).empty());
}
