// The link directory generator over a scratch database and folder: pages
// compared byte for byte, and every file kept inside the links folder.
#include "TempDatabase.h"
#include "uCodePage.h"
#include "uDatabase.h"
#include "uFormSettings.h"
#include "uLinkCategories.h"
#include "uLinkGenerator.h"
#include "uLinks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pages link to each other through this URL followed by the target page's path below the links
// folder.
const char* const SiteUrl = "http://www.mysite.example.com/Links/";
// Pages built from this template come out as Wrap() builds them: the template with both
// placeholders filled, plus one more CR LF at the end.
const char* const ShortTemplate = "<title><%page_title%></title>\r\n<body><%links%></body>\r\n";

class LinkGeneratorTest : public testing::Test {
protected:
    // The first category loaded for profile 7 serves as the root under which tests add categories.
    // `settings` is built in field order: links folder, extension, root URL, template. The links
    // folder lies at tmp/site/links so tests can put files beside it.
    void SetUp() override
    {
        TLinkCategoryList list;
        LoadLinkCategories(7, list);
        root = list.at(0)->ID;
        links = tmp.Path() + "/site/links";
        settings = {links, ".htm", SiteUrl, ShortTemplate};
    }

    int AddCategory(int parent, const std::string& name, int profile = 7)
    {
        return AddCategoryRow(db.Path(), profile, static_cast<int>(parent), name);
    }

    // Status 0 makes an active link, and 1 makes an inactive one that is logged but not written,
    // as the first page test shows. A profile other than 7 gives a link that the profile 7 run
    // leaves out.
    static void AddLink(int category, int status, const std::string& url, const std::string& anchor,
                        const std::string& description, int profile = 7)
    {
        TLink link;
        link.profile_id = profile;
        link.link_category = category;
        link.link_status = status;
        link.outgoing_url = url;
        link.anchor = anchor;
        link.description = description;
        InsertOutgoingLink(link);
    }

    std::vector<std::string> Generate()
    {
        // This runs the generator for profile 7 and returns its log; any exception passes through
        // to the test.
        std::vector<std::string> log;
        GenerateLinkPages(7, settings, log);
        return log;
    }

    // Every regular file under `folder`, relative, with its content.
    static std::map<std::string, std::string> Files(const std::string& folder)
    {
        // Only regular files count, so folders left empty do not appear. Paths are relative to
        // `folder`, such as web-design/index.htm.
        std::map<std::string, std::string> files;
        if (!fs::exists(folder))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
        return files;
    }

    std::string Page(const std::string& relative) const { return ReadFile(links + "/" + relative); }

    TTempDatabase db;
    TTempFolder tmp;
    std::string links;
    TLinkPageSettings settings;
    int root = 0;
};

// This rebuilds ShortTemplate with its placeholders filled, plus the CR LF the generator appends
// after the template.
std::string Wrap(const std::string& title, const std::string& body)
{
    return "<title>" + title + "</title>\r\n<body>" + body + "</body>\r\n\r\n";
}

// Resolves every directory href of every page (links, not outgoing ones) and
// checks it reaches the page of the category it names.
void ExpectDirectoryLinksReachTheirPages(const std::string& folder, const std::string& rootUrl)
{
    // Each page is scanned for the text <a href=". Outgoing links start with <a class= and are not
    // matched, so only links between pages are checked.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string page = ReadFile(entry.path().string());
        size_t at = 0;
        while ((at = page.find("<a href=\"", at)) != std::string::npos) {
            // 9 is the length of <a href=", so `at` moves to the first character of the URL.
            at += 9;
            const size_t close = page.find('"', at);
            // The link text runs from the '>' after the closing quote to the next </a>.
            const size_t textStart = page.find('>', close) + 1;
            const std::string href = page.substr(at, close - at);
            const std::string text = page.substr(textStart, page.find("</a>", textStart) - textStart);
            SCOPED_TRACE(entry.path().string() + " -> " + href);
            // Every page link must start with the root URL; the rest is the path below the links
            // folder.
            ASSERT_EQ(href.compare(0, rootUrl.size(), rootUrl), 0);
            std::string relative;
            // Each % followed by two hex digits is decoded to one byte, so the path matches the
            // folder name on disk before the file is looked up.
            for (size_t i = rootUrl.size(); i < href.size(); ++i) {
                if (href[i] == '%' && i + 2 < href.size()) {
                    relative += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    relative += href[i];
                }
            }
            // The target page must exist. "Directory Home" must resolve to the root index page,
            // and any other link must lead to a page whose <h1> is the link's text.
            const std::string target = folder + "/" + relative;
            ASSERT_TRUE(fs::is_regular_file(target));
            if (text == "Directory Home")
                EXPECT_EQ(fs::path(target).lexically_normal(), fs::path(folder + "/index.htm").lexically_normal());
            else
                EXPECT_NE(ReadFile(target).find("<h1>" + text + "</h1>"), std::string::npos);
        }
    }
}

}  // namespace

// ------------------------------------------------------------ helpers

TEST(LinkGeneratorText, TemplateLinesEachEndInCrLf)
{
    // CR LF, a lone LF and a lone CR each end a line. Every line comes out ending in CR LF, a last
    // line without an end gets one, and empty input stays empty. "a\n\n" is two lines, "a" and an
    // empty one, so it gives two CR LFs.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"one", "one\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\rc\n", "a\r\nb\r\nc\r\n"},
        {"a\n\n", "a\r\n\r\n"},
        {"\n", "\r\n"},
    };
    for (const auto& [memo, expected] : cases) {
        SCOPED_TRACE(memo);
        EXPECT_EQ(JoinTemplateLines(memo), expected);
    }
    // The default template arrives as its nine lines.
    const std::string joined = JoinTemplateLines(DefaultTemplate());
    EXPECT_EQ(joined.substr(0, 8), "<html>\r\n");
    EXPECT_EQ(joined.substr(joined.size() - 9), "</html>\r\n");
}

TEST(LinkGeneratorText, FolderNamesNeverSeparateOrClimb)
{
    // ASCII letters fold to lower case. Blanks, slashes, backslashes, the characters ?*|:"<> and
    // control bytes, NUL and DEL included, each become '-'. "." and ".." become dashes and an
    // empty name becomes "-", but "..." is kept. '#', '%' and '&' pass through, as do bytes above
    // 127.
    const std::pair<std::string, std::string> cases[] = {
        {"Web Design", "web-design"},
        {"What?*|:\"<>", "what-------"},
        {".", "-"},
        {"..", "--"},
        {"", "-"},
        {"...", "..."},
        {"../../etc", "..-..-etc"},
        {"a/b", "a-b"},
        {"a\\b", "a-b"},
        {"tab\there", "tab-here"},
        {std::string("nul\0x", 5), "nul-x"},
        {"\x01\x1f\x7f", "---"},
        {"C# 100%", "c#-100%"},
        {"\xc3\x9c" "ber", "\xc3\x9c" "ber"},  // only ASCII letters fold
    };
    // The NUL case is built with an explicit length of 5, so the byte after the NUL stays part of
    // the name.
    for (const auto& [name, folder] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SafeFolderName(name), folder);
    }
}

TEST(LinkGeneratorText, PathInsideFolderIsLexicalAndStrict)
{
    struct TCase {
        const char* folder;
        std::string path;
        bool inside;
    };
    // The check works on the path text. ".." segments are resolved lexically against `folder`, the
    // folder itself (also written with a trailing "/.") does not count as inside, and a sibling
    // whose name merely starts with the folder's, like linksmore, is outside. An empty folder
    // holds nothing, while "/" holds /index.htm.
    const TCase cases[] = {
        {"/srv/links", "/srv/links/index.htm", true},
        {"/srv/links/", "/srv/links/a/b/index.htm", true},
        {"/srv/links", "/srv/links", false},
        {"/srv/links", "/srv/links/.", false},
        {"/srv/links", "/srv/links/../index.htm", false},
        {"/srv/links", "/srv/links/a/../../x", false},
        {"/srv/links", "/srv/links/a/../b/index.htm", true},
        {"/srv/links", "/srv/linksmore/index.htm", false},
        {"/srv/links", "/srv/index.htm", false},
        {"/srv/links", std::string("/srv/links/a\0/../../x", 21), false},
        {"links", "links/a/index.htm", true},
        {"", "index.htm", false},
        {"/", "/index.htm", true},
    };
    // The case with an embedded NUL is given length 21 so the text after the NUL stays in the
    // path; it is still judged outside.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.path);
        EXPECT_EQ(PathInsideFolder(c.folder, c.path), c.inside);
    }
}

// ------------------------------------------------------------ pages

TEST_F(LinkGeneratorTest, ThreeLevelsWithActiveAndInactiveLinksByteForByte)
{
    // There are three levels below the root plus a sibling. Icons & Fonts gets no links, so its
    // page holds only breadcrumbs and its heading.
    const int web = AddCategory(root, "Web Design");
    const int tools = AddCategory(web, "Free Tools");
    const int icons = AddCategory(tools, "Icons & Fonts");
    AddCategory(root, "Books");
    // In Web Design, A is active, B inactive, and C active with a description of blanks only. The
    // profile 8 link must not appear.
    AddLink(web, 0, "http://www.a.example.com/", "Site A", "The A site");
    AddLink(web, 1, "http://www.b.example.com/", "Site B", "inactive");
    AddLink(web, 0, "http://www.c.example.com/", "Site C", "   ");
    AddLink(tools, 0, "http://www.d.example.com/", "D", " spaced ");
    AddLink(web, 0, "http://www.other-project.example.com/", "Other", "", 8);  // another project's link
    (void)icons;

    const std::vector<std::string> log = Generate();

    // Breadcrumbs link every ancestor from Directory Home down, then give the page's own category
    // as plain text.
    const std::string u = SiteUrl;
    const std::string home = "<a href=\"" + u + "index.htm\">Directory Home</a> >> ";
    const std::string webCrumb = "<a href=\"" + u + "web-design/index.htm\">Web Design</a> >> ";
    const std::string toolsCrumb = "<a href=\"" + u + "web-design/free-tools/index.htm\">Free Tools</a> >> ";
    // The blank description leaves just <br /> and CR LF after Site C, while " spaced " keeps its
    // blanks, and '&' in a name stays a bare '&'. The root page has no heading or breadcrumbs.
    const std::map<std::string, std::string> expected = {
        {"index.htm",
         Wrap("Links", "<h2>Sub Directories</h2>\r\n"
                       "<a href=\"" + u + "web-design/index.htm\">Web Design</a><br />\r\n"
                       "<a href=\"" + u + "books/index.htm\">Books</a><br />\r\n"
                       "<hr />")},
        {"web-design/index.htm",
         Wrap("Web Design",
              home + "Web Design<br /><br />\r\n<h1>Web Design</h1>\r\n"
                     "<h2>Sub Directories</h2>\r\n"
                     "<a href=\"" + u + "web-design/free-tools/index.htm\">Free Tools</a><br />\r\n"
                     "<hr />"
                     "<a class=\"seo_link\" href=\"http://www.a.example.com/\" title=\"Site A\" target=\"_blank\">Site A</a><br />\r\n"
                     "The A site<br /><br />\r\n"
                     "<a class=\"seo_link\" href=\"http://www.c.example.com/\" title=\"Site C\" target=\"_blank\">Site C</a><br />\r\n"
                     "<br />\r\n")},
        {"web-design/free-tools/index.htm",
         Wrap("Free Tools",
              home + webCrumb + "Free Tools<br /><br />\r\n<h1>Free Tools</h1>\r\n"
                                "<h2>Sub Directories</h2>\r\n"
                                "<a href=\"" + u + "web-design/free-tools/icons-&-fonts/index.htm\">Icons & Fonts</a><br />\r\n"
                                "<hr />"
                                "<a class=\"seo_link\" href=\"http://www.d.example.com/\" title=\"D\" target=\"_blank\">D</a><br />\r\n"
                                " spaced <br /><br />\r\n")},
        {"web-design/free-tools/icons-&-fonts/index.htm",
         Wrap("Icons & Fonts", home + webCrumb + toolsCrumb + "Icons & Fonts<br /><br />\r\n<h1>Icons & Fonts</h1>\r\n")},
        {"books/index.htm", Wrap("Books", home + "Books<br /><br />\r\n<h1>Books</h1>\r\n")},
    };
    const auto written = Files(links);
    // The counts must match, so no extra file may be written.
    ASSERT_EQ(written.size(), expected.size());
    for (const auto& [file, content] : expected) {
        SCOPED_TRACE(file);
        ASSERT_EQ(written.count(file), 1u);
        EXPECT_EQ(written.at(file), content);
    }
    // The log names each category by its path joined with backslashes, each followed by its links.
    // Categories come depth first: Web Design's subtree before Books.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Web Design",
                       "--> link added: http://www.a.example.com/",
                       "--> link is inactive: http://www.b.example.com/",
                       "--> link added: http://www.c.example.com/",
                       "Web Design\\Free Tools",
                       "--> link added: http://www.d.example.com/",
                       "Web Design\\Free Tools\\Icons & Fonts",
                       "Books",
                   }));
    ExpectDirectoryLinksReachTheirPages(links, SiteUrl);
}

TEST_F(LinkGeneratorTest, OnlyTheRootGivesAHomePageWithoutLinks)
{
    // With only the root category, the default template gives one page and an empty log. The
    // placeholder's line keeps its indentation and becomes blank.
    settings.pageTemplate = JoinTemplateLines(DefaultTemplate());
    const std::vector<std::string> log = Generate();
    EXPECT_TRUE(log.empty());
    const auto written = Files(links);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.at("index.htm"),
              "<html>\r\n        <head>\r\n                <title>Links</title>\r\n        </head>\r\n"
              "        <body>\r\n                <p>Links Pages</p>\r\n                \r\n        </body>\r\n"
              "</html>\r\n\r\n");
}

TEST_F(LinkGeneratorTest, PlaceholdersAreFoundInAnyCase)
{
    const int tools = AddCategory(root, "Tools");
    // The description holds placeholders of its own.
    AddLink(tools, 0, "http://t.example.com/", "T", "see <%PAGE_TITLE%> and <%links%>");
    const std::string link =
        "<a class=\"seo_link\" href=\"http://t.example.com/\" title=\"T\" target=\"_blank\">T</a><br />\r\n";
    struct TCase {
        const char* pageTemplate;
        std::string home, tools;
    };
    const std::string homeBody =
        "<h2>Sub Directories</h2>\r\n<a href=\"" + std::string(SiteUrl) + "tools/index.htm\">Tools</a><br />\r\n<hr />";
    const std::string toolsBody = "<a href=\"" + std::string(SiteUrl) +
                                  "index.htm\">Directory Home</a> >> Tools<br /><br />\r\n<h1>Tools</h1>\r\n" + link +
                                  "see Tools and <%links%><br /><br />\r\n";
    // Placeholders match in any case, and every occurrence is filled. In the description the page
    // title is filled ("see Tools") while <%links%> stays, so the inserted links are not scanned
    // again for the links placeholder. An empty template gives a page of just CR LF.
    const TCase cases[] = {
        {"[<%LINKS%>|<%Page_Title%>|<%links%>]\r\n", "[" + homeBody + "|Links|" + homeBody + "]\r\n\r\n",
         "[" + toolsBody + "|Tools|" + toolsBody + "]\r\n\r\n"},
        {"no placeholders\r\n", "no placeholders\r\n\r\n", "no placeholders\r\n\r\n"},
        {"", "\r\n", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageTemplate);
        // Each case runs the generator again, and each run rewrites both pages.
        settings.pageTemplate = c.pageTemplate;
        Generate();
        EXPECT_EQ(Page("index.htm"), c.home);
        EXPECT_EQ(Page("tools/index.htm"), c.tools);
    }
}

TEST_F(LinkGeneratorTest, HostileCategoryNamesStayInsideTheLinksFolder)
{
    // A file beside the links folder must be the only regular file outside it after the run.
    fs::create_directories(tmp.Path() + "/site");
    std::ofstream(tmp.Path() + "/site/sentinel.txt") << "keep";
    // These names would climb, start at the file system root, use backslashes or hold control
    // bytes; one more holds #, & and %.
    const std::vector<std::string> names = {
        ".", "..", "../../escape", "/etc", "a\\..\\..\\b", "tab\there", "ctl\x01", "C# & 100% Tools",
    };
    std::vector<int> ids;
    for (const auto& name : names)
        ids.push_back(AddCategory(root, name));
    // Two levels of climbing names below one another.
    const int deeper = AddCategory(ids[1], "..");
    AddCategory(deeper, ".");
    AddCategory(ids[5], "");  // an empty folder name would be its parent's folder
    AddLink(ids[0], 0, "http://dot.example.com/", "Dot", "");

    Generate();

    // Nothing but the links folder and the file that was there before.
    std::set<std::string> outside;
    // Every regular file under the scratch folder whose path does not start with the links folder
    // plus '/' is collected.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.Path()))
        if (entry.is_regular_file() && entry.path().string().rfind(links + "/", 0) != 0)
            outside.insert(entry.path().string());
    EXPECT_EQ(outside, std::set<std::string>{tmp.Path() + "/site/sentinel.txt"});

    // The home page is the home page, not a category's page written over it.
    const std::string homePage = Page("index.htm");
    // The "." category gets the folder "-", so its page does not replace the home page, which
    // keeps the title Links and has no <h1>.
    EXPECT_EQ(homePage.rfind("<title>Links</title>", 0), 0u);
    EXPECT_EQ(homePage.find("<h1>"), std::string::npos);

    // This maps folder paths to category names, nested ones included: ".." under ".." gives --/--,
    // and the empty name under tab-here gives "-".
    const std::map<std::string, std::string> folders = {
        {"-/index.htm", "."},         {"--/index.htm", ".."},           {"..-..-escape/index.htm", "../../escape"},
        {"-etc/index.htm", "/etc"},   {"a-..-..-b/index.htm", "a\\..\\..\\b"}, {"tab-here/index.htm", "tab\there"},
        {"ctl-/index.htm", "ctl\x01"}, {"c#-&-100%-tools/index.htm", "C# & 100% Tools"},
        {"--/--/index.htm", ".."},     {"--/--/-/index.htm", "."},       {"tab-here/-/index.htm", ""},
    };
    for (const auto& [file, name] : folders) {
        SCOPED_TRACE(file);
        EXPECT_NE(Page(file).find("<h1>" + name + "</h1>"), std::string::npos);
    }
    EXPECT_NE(Page("-/index.htm").find("http://dot.example.com/"), std::string::npos);
    ExpectDirectoryLinksReachTheirPages(links, SiteUrl);
}

TEST_F(LinkGeneratorTest, FolderWithOrWithoutTrailingSlashAndTheExtensionAsStored)
{
    const int web = AddCategory(root, "Web Design");
    AddCategory(web, "Free Tools");
    settings.extension = ".HTM";
    settings.rootUrl = "";
    std::map<std::string, std::string> first;
    // The three spellings of the links folder must give identical files. The folder is removed
    // before each run so files from an earlier run cannot make the results match.
    for (const std::string& folder : {links + "/", links + "//", links}) {
        SCOPED_TRACE(folder);
        fs::remove_all(links);
        settings.linksFolder = folder;
        Generate();
        const auto written = Files(links);
        if (first.empty())
            first = written;
        EXPECT_EQ(written, first);
    }
    // There are three files: home, Web Design and Free Tools.
    ASSERT_EQ(first.size(), 3u);
    // The links use the extension exactly as the files have it; an empty
    // root URL leaves them relative.
    EXPECT_NE(first.at("index.HTM").find("<a href=\"web-design/index.HTM\">Web Design</a>"), std::string::npos);
    // With an empty root URL, hrefs are paths below the links folder rather than relative to the
    // page, so the Free Tools page links home as index.HTM.
    EXPECT_NE(first.at("web-design/index.HTM").find("<a href=\"web-design/free-tools/index.HTM\">Free Tools</a>"),
              std::string::npos);
    EXPECT_NE(first.at("web-design/free-tools/index.HTM").find("<a href=\"index.HTM\">Directory Home</a>"),
              std::string::npos);
}

TEST_F(LinkGeneratorTest, GeneratingAgainOverwritesAndLeavesPagesOfRemovedCategories)
{
    const int web = AddCategory(root, "Web Design");
    const int books = AddCategory(root, "Books");
    // "web-design" folds to the same folder as "Web Design" and is generated later, so its page is
    // the one on disk after the first run.
    AddCategory(root, "web-design");  // same folder as "Web Design": the later one wins
    AddLink(web, 0, "http://old.example.com/", "Old", "");
    Generate();
    EXPECT_NE(Page("web-design/index.htm").find("<h1>web-design</h1>"), std::string::npos);

    // Books is removed through DeleteCategoryBranch and web-design straight from the table, so the
    // second run has neither.
    DeleteCategoryBranch({books, 7, root, "Books"});
    {
        TTableCursor t;
        t.Open(db.Path(), "link_categories");
        ASSERT_TRUE(t.Locate("category_name", "web-design", false));
        t.Delete();
    }
    Generate();
    // The second run writes over pages but removes none. books/index.htm stays from the first run,
    // web-design/index.htm is Web Design's page again with its link, and the home page no longer
    // lists Books.
    EXPECT_TRUE(fs::exists(links + "/books/index.htm"));
    const std::string webPage = Page("web-design/index.htm");
    EXPECT_NE(webPage.find("<h1>Web Design</h1>"), std::string::npos);
    EXPECT_NE(webPage.find("http://old.example.com/"), std::string::npos);
    EXPECT_EQ(Page("index.htm").find("Books"), std::string::npos);
}

TEST_F(LinkGeneratorTest, FailuresStopTheRunAndKeepWhatWasWritten)
{
    AddCategory(root, "Web Design");
    const int books = AddCategory(root, "Books");
    AddLink(books, 0, "http://b.example.com/", "B", "");

    // A file where the folder of a later category must go: its links are
    // not logged as added, and the message says why.
    fs::create_directories(links);
    // A file named books takes the place of that category's folder.
    std::ofstream(links + "/books") << "in the way";
    std::vector<std::string> log;
    try {
        GenerateLinkPages(7, settings, log);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create folder \"" + links + "/books\". A file of that name is in the way.");
    }
    // Pages written before the failure remain, and the log reached Books but not its link.
    EXPECT_TRUE(fs::exists(links + "/index.htm"));
    EXPECT_TRUE(fs::exists(links + "/web-design/index.htm"));
    EXPECT_EQ(log, (std::vector<std::string>{"Web Design", "Books"}));

    // A name too long for the file system: the system's reason is shown.
    fs::remove(links + "/books");
    // A 300-byte name exceeds the file system's name length, so making the folder fails with the
    // system's message. Books now succeeds, so its link is logged before the long name.
    const int tooLong = AddCategory(root, std::string(300, 'x'));
    AddLink(tooLong, 0, "http://x.example.com/", "X", "");
    log.clear();
    try {
        GenerateLinkPages(7, settings, log);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("File name too long"), std::string::npos) << e.what();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"Web Design", "Books", "--> link added: http://b.example.com/",
                                             std::string(300, 'x')}));

    // A links folder that cannot be made.
    settings.linksFolder = links + "/books/deeper";
    EXPECT_THROW(GenerateLinkPages(7, settings, log), std::runtime_error);

    // An extension that would climb out is refused before anything is written.
    fs::remove_all(tmp.Path() + "/site");
    settings.linksFolder = links;
    // An extension with separators would put files outside the links folder. The run must throw
    // before writing, so the scratch folder stays without files even though site was removed.
    settings.extension = "/../../escape.htm";
    try {
        GenerateLinkPages(7, settings, log);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("outside the links folder"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(tmp.Path() + "/site/escape.htm"));
    EXPECT_TRUE(Files(tmp.Path()).empty());
}

// A template in Windows-1252 gives pages in Windows-1252: its own bytes stay
// as they are, and a link text the code page has no byte for becomes a
// character reference.
TEST_F(LinkGeneratorTest, PagesKeepTheTemplatesCodePage)
{
    // The category name and the link anchor are stored as UTF-8 byte strings with characters
    // beyond ASCII.
    const int tools = AddCategory(root, "Caf\xC3\xA9");
    AddLink(tools, 0, "http://t.example.com/", "\xE2\x82\xAC \xE6\x97\xA5 \xC3\xA9", "");
    const std::string cp1252 = "<meta charset=\"windows-1252\"><p>\x93" "Caf\xE9\x94 \x81</p><%links%>\r\n";
    settings.codePage = DetectCodePage(cp1252);
    ASSERT_EQ(settings.codePage, TCodePage::Windows1252);
    // The template is kept as UTF-8 after conversion from its code page, and pages are converted
    // back to that code page when written.
    settings.pageTemplate = CodePageToUtf8(cp1252, settings.codePage);
    Generate();
    // The folder name keeps the UTF-8 bytes of the category name, while the page content is in the
    // template's code page.
    const std::string page = Page("caf\xC3\xA9/index.htm");
    const size_t head = cp1252.find("<%links%>");
    // Every byte of the template before the placeholder must come back unchanged through the round
    // trip.
    EXPECT_EQ(page.substr(0, head), cp1252.substr(0, head));
    EXPECT_NE(page.find("<h1>Caf\xE9</h1>"), std::string::npos) << page;
    // Anchor characters that have a Windows-1252 byte are written as that byte; the one without
    // becomes a decimal character reference.
    EXPECT_NE(page.find(">\x80 &#26085; \xE9</a>"), std::string::npos) << page;

    // A UTF-8 template leaves every byte as it is.
    settings.codePage = TCodePage::Utf8;
    // With UTF-8 the page keeps the anchor's bytes unchanged.
    settings.pageTemplate = "<p>\xE2\x80\x9C</p><%links%>\r\n";
    Generate();
    EXPECT_NE(Page("caf\xC3\xA9/index.htm").find(">\xE2\x82\xAC \xE6\x97\xA5 \xC3\xA9</a>"), std::string::npos);
}
