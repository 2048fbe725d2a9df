// The upload of the links folder against a real FTP server (pyftpdlib on
// 127.0.0.1), without widgets.
#include "FtpTestServer.h"
#include "TempDatabase.h"
#include "TestCertificates.h"
#include "uFtpUpload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Every entry below `folder`: relative path -> content, folders as "<dir>".
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    // Keys are paths relative to `folder`, so the local tree and the uploaded copy compare equal
    // with one map comparison, and std::map ordering makes the walk order irrelevant. A folder
    // that does not exist gives an empty map instead of letting the iterator throw, so an
    // expectation fails by content.
    std::map<std::string, std::string> tree;
    if (!fs::exists(folder))
        return tree;
    // The iterator is built without follow_directory_symlink, so it does not descend through a
    // link to a folder. is_directory() does follow the link, so such a link is recorded as
    // "<dir>", and a link to a file is recorded as its target's content.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        tree[rel] = it->is_directory() ? "<dir>" : ReadFile(it->path().string());
    }
    return tree;
}

// Each test gets its own server process with an empty root, a scratch folder and a fresh client.
// `local` is initialized from `tmp`, so `tmp` must stay declared before it. Nothing here creates
// the links folder itself, so a test that writes no file uploads a folder that does not exist.
class FtpUploadTest : public testing::Test {
protected:
    // Uploads `local` into `remote`; the log lines, or the error as "ERROR: ...".
    std::vector<std::string> Upload(const std::string& remote, const std::string& password = TFtpTestServer::Password,
                                     const std::string& server = "")
    {
        // `lines` collects what UploadLinkPages logs. Status messages go to the fixture's
        // `statuses`, which is never cleared, so it keeps growing across several uploads in one
        // test.
        std::vector<std::string> lines;
        ftp.OnStatus = [&](const std::string& status) { statuses.push_back(status); };
        try {
            // An empty `server` means the fixture's own server; tests pass another address to
            // reach the blind, silent or TLS servers. An EFtpError becomes the last line, so tests
            // read a failure from lines.back(). Any other exception fails the test.
            UploadLinkPages(
                ftp, [&](const std::string& line) { lines.push_back(line); }, server.empty() ? ftpServer.Server() : server,
                TFtpTestServer::User, password, local, remote);
        } catch (const EFtpError& e) {
            lines.push_back(std::string("ERROR: ") + e.what());
        }
        return lines;
    }

    // The lines that name an entry left out, sorted.
    static std::vector<std::string> Skipped(const std::vector<std::string>& lines)
    {
        // Only lines beginning "--> " are kept. Sorting makes the expected list independent of the
        // order in which the walk visits entries.
        std::vector<std::string> skipped;
        for (const auto& line : lines)
            if (line.rfind("--> ", 0) == 0)
                skipped.push_back(line);
        std::sort(skipped.begin(), skipped.end());
        return skipped;
    }

    static size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        // rfind(prefix, 0) can only match at position 0, so it works as a starts-with test; the
        // bool adds 0 or 1 to the count.
        size_t n = 0;
        for (const auto& line : lines)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    // The server's log of the commands it got since `from`, by command word.
    std::map<std::string, size_t> CommandCounts(size_t from = 0)
    {
        // The key is the text before the first space, so "STOR data.bin" counts under STOR. For a
        // line without a space, such as QUIT, find gives npos and substr takes the whole line.
        // `from` is a log length taken earlier, so only the commands after it are counted.
        std::map<std::string, size_t> counts;
        const auto commands = ftpServer.Commands();
        for (size_t i = from; i < commands.size(); ++i)
            ++counts[commands[i].substr(0, commands[i].find(' '))];
        return counts;
    }

    // Members are destroyed in reverse order, so the client goes before the server process is
    // stopped.
    TFtpTestServer ftpServer;
    TTempFolder tmp;
    std::string local = tmp.Path() + "/links";
    TFtpClient ftp;
    std::vector<std::string> statuses;
};

TEST_F(FtpUploadTest, CopiesTheTreeByteForByteAndASecondUploadOnlyReplacesFiles)
{
    // The length 11 is given so the string keeps its leading NUL byte. The appended bytes run
    // through every value from 0 to 199 as char, so a transfer that alters line ends or high bytes
    // shows up in the tree comparison.
    std::string binary("\x00\x01\r\n\xff\x80 end\n", 11);
    for (int i = 0; i < 200; ++i)
        binary += static_cast<char>(i);
    WriteFile(local + "/index.htm", "<html>index</html>\r\n");
    WriteFile(local + "/with blank.htm", "blank");
    WriteFile(local + "/hash#1 ?x%41.htm", "odd name");
    WriteFile(local + "/Arts/index.htm", "arts");
    WriteFile(local + "/Arts/deeper one#2/data.bin", binary);
    WriteFile(local + "/.hidden", "hidden files go too");
    fs::create_directories(local + "/empty");

    // Backslashes act as separators, so this lands in www/links below the login folder, as
    // `target` says.
    const auto first = Upload("\\www\\links");
    const fs::path target = ftpServer.Root() + "/www/links";
    EXPECT_EQ(Tree(target), Tree(local));
    EXPECT_EQ(CountStarting(first, "ERROR"), 0u) << first.back();
    for (const char* line : {"Creating remote folder: www", "Creating remote folder: links",
                             "Creating remote folder: Arts", "Creating remote folder: deeper one#2",
                             "Creating remote folder: empty", "Uploading file: hash#1 ?x%41.htm",
                             "Uploading file: data.bin", "Uploading file: .hidden"})
        EXPECT_NE(std::find(first.begin(), first.end(), line), first.end()) << line;
    // There are six files: the two index pages, the name with a blank, the name with # ? %, the
    // binary one and the hidden file. The empty folder adds a folder, not a file.
    EXPECT_EQ(CountStarting(first, "Uploading file: "), 6u);
    EXPECT_EQ(statuses.front().rfind("Connecting to 127.0.0.1:", 0), 0u);
    EXPECT_EQ(statuses.back(), "Disconnected.");
    EXPECT_FALSE(ftp.Connected());
    // As the server saw it: one login for the whole tree, passive transfers only.
    auto counts = CommandCounts();
    // One USER and one PASS show that the whole tree goes over a single login.
    EXPECT_EQ(counts["USER"], 1u);
    EXPECT_EQ(counts["PASS"], 1u);
    // Five folders are made: www, links, Arts, deeper one#2 and empty.
    EXPECT_EQ(counts["MKD"], 5u);
    EXPECT_EQ(counts["STOR"], 6u);
    // Every STOR needs a passive data connection, so there are at least six EPSV or PASV commands.
    // A PORT or EPRT count of zero shows the client did not ask for active mode in this run.
    EXPECT_GE(counts["EPSV"] + counts["PASV"], 6u);
    EXPECT_EQ(counts["PORT"] + counts["EPRT"], 0u);
    EXPECT_EQ(counts["DELE"] + counts["RMD"], 0u);
    EXPECT_EQ(counts["QUIT"], 1u);

    // Again with a changed and a shorter file: nothing is created, every file replaced.
    WriteFile(local + "/index.htm", "new");
    WriteFile(local + "/Arts/deeper one#2/data.bin", "short");
    // This is the log length after the first upload, so CommandCounts(before) below counts only
    // the second upload's commands.
    const size_t before = ftpServer.Commands().size();
    // Forward slashes with a trailing slash name the same folder as the first upload's backslash
    // setting.
    const auto second = Upload("www/links/");
    // data.bin is now shorter than before, so an equal tree shows the upload replaced the file
    // rather than writing over its start.
    EXPECT_EQ(Tree(target), Tree(local));
    EXPECT_EQ(CountStarting(second, "Creating remote folder: "), 0u);
    EXPECT_EQ(CountStarting(second, "Uploading file: "), 6u);
    counts = CommandCounts(before);
    EXPECT_EQ(counts["USER"], 1u);
    // There is no MKD: the folders the first upload made are entered, not made again.
    EXPECT_EQ(counts["MKD"], 0u);
    EXPECT_EQ(counts["STOR"], 6u);
}

TEST_F(FtpUploadTest, RemoteFolderSettingsAreReadAsPathsBelowTheLoginFolder)
{
    // `setting` is the remote folder as typed, and `folder` is where page.htm must land, empty for
    // the login folder itself. Dots and doubled separators drop out, so "./site//links/." gives
    // site/links.
    const struct {
        const char* setting;
        const char* folder;  // where the files land, below the login folder
    } cases[] = {
        {"/", ""},
        {"\\", ""},
        {"./site//links/.", "site/links"},
        {"\\a b\\c#d\\", "a b/c#d"},
    };
    WriteFile(local + "/page.htm", "page");
    // One server serves every case, so each case writes into its own place and the files of
    // earlier cases stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto lines = Upload(c.setting);
        EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
        // No separator is added when `folder` is empty: "" gives Root() + "/page.htm", while "a
        // b/c#d" gives Root() + "/a b/c#d/page.htm".
        EXPECT_EQ(ReadFile(ftpServer.Root() + "/" + c.folder + (*c.folder ? "/" : "") + "page.htm"), "page");
    }
    EXPECT_EQ(RemoteFolderSegments("\\www\\links"), (std::vector<std::string>{"www", "links"}));
}

TEST_F(FtpUploadTest, LinksToFoldersAreNotFollowedAndOnlyRegularFilesAreSent)
{
    WriteFile(local + "/page.htm", "page");
    WriteFile(local + "/sub/inner.htm", "inner");
    // There are two folder links, one back up to the links folder itself and one to the scratch
    // folder above it. Following the first would loop; following the second would send files from
    // outside.
    fs::create_directory_symlink(local, local + "/sub/loop");      // back up the tree
    fs::create_directory_symlink(tmp.Path(), local + "/outside");   // out of it
    fs::create_symlink(local + "/page.htm", local + "/alias.htm");  // a file under another name
    fs::create_symlink(local + "/missing", local + "/dangling");
    ASSERT_EQ(::mkfifo((local + "/pipe").c_str(), 0600), 0);

    const auto lines = Upload("site");
    EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
    // Only regular files and real folders arrive. alias.htm arrives as a file with its target's
    // content, while the folder links, the dangling link and the pipe are absent.
    EXPECT_EQ(Tree(ftpServer.Root() + "/site"), (std::map<std::string, std::string>{
                                                     {"page.htm", "page"},
                                                     {"alias.htm", "page"},
                                                     {"sub", "<dir>"},
                                                     {"sub/inner.htm", "inner"},
                                                 }));
}

// A link to a folder is never followed, wherever it leads; the log tells a
// link that stays inside the links folder from one that leads out of it, and
// names what every other entry left out is.
TEST_F(FtpUploadTest, EachSkippedEntryIsLoggedWithWhatItIs)
{
    WriteFile(local + "/page.htm", "page");
    WriteFile(local + "/sub/inner.htm", "inner");
    WriteFile(tmp.Path() + "/secret.txt", "secret");
    WriteFile(tmp.Path() + "/elsewhere/other.htm", "other");
    // This chooses how each entry is made: a link to a folder, a link to a file, a named pipe or a
    // socket file.
    enum TMake { FolderLink, FileLink, Pipe, Socket };
    // Targets are relative to the folder that holds the link. sub/loop's ".." reaches the links
    // folder, while up's ".." reaches the scratch folder above it, so one is a link to a folder
    // and the other points outside. circle.htm names itself, so it cannot be resolved and counts
    // as broken.
    const struct {
        const char* entry;  // below the links folder
        const char* target;
        TMake make;
        const char* logged;  // the one log line that names the entry
    } cases[] = {
        {"sub/loop", "..", FolderLink, "--> skipped: loop is a link to a folder"},
        {"here", ".", FolderLink, "--> skipped: here is a link to a folder"},
        {"inner", "sub", FolderLink, "--> skipped: inner is a link to a folder"},
        {"up", "..", FolderLink, "--> skipped: up points outside the links folder"},
        {"away", "../elsewhere", FolderLink, "--> skipped: away points outside the links folder"},
        {"alias.htm", "page.htm", FileLink, "Uploading file: alias.htm"},
        {"secret.htm", "../secret.txt", FileLink, "--> skipped: secret.htm points outside the links folder"},
        {"dead.htm", "missing.htm", FileLink, "--> skipped: dead.htm is a broken link"},
        {"sub/gone.htm", "../sub/nothing/x.htm", FileLink, "--> skipped: gone.htm is a broken link"},
        {"circle.htm", "circle.htm", FileLink, "--> skipped: circle.htm is a broken link"},
        {"fifo", nullptr, Pipe, "--> skipped: fifo is a named pipe"},
        {"pipe.htm", "fifo", FileLink, "--> skipped: pipe.htm is a link to a named pipe"},
        {"sock", nullptr, Socket, "--> skipped: sock is a socket"},
    };
    for (const auto& c : cases) {
        const std::string path = local + "/" + c.entry;
        switch (c.make) {
        case FolderLink:
            fs::create_directory_symlink(c.target, path);
            break;
        case FileLink:
            fs::create_symlink(c.target, path);
            break;
        case Pipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Socket:
            // MakeSocketFile reports success as a bool; a failure stops the test before the
            // upload.
            ASSERT_TRUE(MakeSocketFile(path));
            break;
        }
    }

    const auto lines = Upload("site");
    EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The log names entries by file name alone, so sub/loop is looked for as "loop".
        const std::string name = fs::path(c.entry).filename().string();
        std::vector<std::string> naming;
        for (const auto& line : lines) {
            // A line names the entry when ": name" is followed by the line's end or a space. For
            // inner, "Uploading file: inner.htm" has '.' after the name and is not counted, while
            // "--> skipped: inner is a link to a folder" is.
            const size_t at = line.find(": " + name);
            const size_t end = at + 2 + name.size();
            if (at != std::string::npos && (end == line.size() || line[end] == ' '))
                naming.push_back(line);
        }
        // Exactly one line per entry is required, so an entry may be neither both skipped and
        // uploaded nor logged twice.
        EXPECT_EQ(naming, std::vector<std::string>{c.logged});
    }
    // Only the file link inside was sent, under its own name.
    EXPECT_EQ(Tree(ftpServer.Root() + "/site"), (std::map<std::string, std::string>{
                                                     {"page.htm", "page"},
                                                     {"alias.htm", "page"},
                                                     {"sub", "<dir>"},
                                                     {"sub/inner.htm", "inner"},
                                                 }));
}

// The links folder is published, not what its links point to elsewhere.
TEST_F(FtpUploadTest, LinksOutOfTheLinksFolderAreNamedAndNotSent)
{
    WriteFile(tmp.Path() + "/secret.txt", "secret");
    // links2 sits beside the links folder and its path starts with the same characters, so a plain
    // string prefix test would count it as inside. The expectation below requires it to be
    // outside.
    WriteFile(tmp.Path() + "/links2/near.htm", "a sibling whose name starts like the links folder");
    WriteFile(local + "/page.htm", "page");
    fs::create_symlink(tmp.Path() + "/secret.txt", local + "/shadow_link.htm");
    fs::create_symlink("../secret.txt", local + "/relative.htm");
    fs::create_symlink(tmp.Path() + "/links2/near.htm", local + "/sibling.htm");
    fs::create_directory_symlink(tmp.Path() + "/links2", local + "/sibling folder");
    WriteFile(local + "/sub/inner.htm", "inner");
    fs::create_symlink("../page.htm", local + "/sub/up and in.htm");
    fs::create_symlink("../../secret.txt", local + "/sub/up and out.htm");
    // The links folder setting may itself name a link.
    fs::create_directory_symlink(local, tmp.Path() + "/published");
    // The links folder setting now names a link to the real folder. The expectations still require
    // links that resolve into the real folder to count as inside.
    local = tmp.Path() + "/published";

    const auto lines = Upload("site");
    EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
    EXPECT_EQ(Skipped(lines), (std::vector<std::string>{
                           "--> skipped: relative.htm points outside the links folder",
                           "--> skipped: shadow_link.htm points outside the links folder",
                           "--> skipped: sibling folder points outside the links folder",
                           "--> skipped: sibling.htm points outside the links folder",
                           "--> skipped: up and out.htm points outside the links folder",
                       }));
    // up and in.htm arrives with page.htm's content, and nothing that points out arrives.
    EXPECT_EQ(Tree(ftpServer.Root() + "/site"), (std::map<std::string, std::string>{
                                                     {"page.htm", "page"},
                                                     {"sub", "<dir>"},
                                                     {"sub/inner.htm", "inner"},
                                                     {"sub/up and in.htm", "page"},
                                                 }));
}

TEST_F(FtpUploadTest, AFolderIsEnteredOrMadeWhateverTheListingsSay)
{
    // The listings claim the folder is not there: making it fails, entering works.
    TFtpTestServer blind(true);
    // With empty listings the folder exists on disk but no listing shows it, so the client's MKD
    // fails and it must still enter the folder with CWD.
    fs::create_directories(blind.Root() + "/www/links");
    WriteFile(local + "/page.htm", "page");
    const auto lines = Upload("www/links", TFtpTestServer::Password, blind.Server());
    EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
    EXPECT_EQ(ReadFile(blind.Root() + "/www/links/page.htm"), "page");

    // A file where the folder should be: neither works, and the upload stops there.
    WriteFile(ftpServer.Root() + "/www", "a file");
    // The fixture's server now holds a file named www in its root, so both making and entering the
    // first segment fail.
    const auto refused = Upload("www/links");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back().rfind("ERROR: Cannot create or enter the remote folder \"www\".", 0), 0u)
        << refused.back();
    // The error stops the upload before any file is sent, and the client ends disconnected.
    EXPECT_EQ(CountStarting(refused, "Uploading file: "), 0u);
    EXPECT_FALSE(ftp.Connected());
}

// A control character in a name would end the FTP command early or start
// another: such an entry, file or folder, is named in the log and passed
// over, and the walk goes on with the entries after it.
TEST_F(FtpUploadTest, ANameWithAControlCharacterIsLoggedAndPassedOver)
{
    // Each bad name holds a different control byte: CR LF followed by a command, a tab, ESC, a
    // line feed in a folder's name and DEL in a pipe's name.
    WriteFile(local + "/a.htm", "a");
    WriteFile(local + "/bad\r\nDELE a.htm", "x");
    WriteFile(local + "/tab\there.htm", "x");
    WriteFile(local + "/esc\x1b.htm", "x");
    WriteFile(local + "/line\nfolder/inner.htm", "x");
    // The pipe is reported for its name, not as a named pipe, so for this entry the name test
    // comes before the type test.
    ASSERT_EQ(::mkfifo((local + "/pipe\x7f").c_str(), 0600), 0);
    WriteFile(local + "/sub/z.htm", "z");

    const auto lines = Upload("www");
    EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
    // Skipped names are logged with escapes: CR as \r, LF as \n, tab as \t, and other control
    // bytes as \x followed by two upper-case hex digits.
    const std::string why = " holds a line break or another control character, which cannot be sent over FTP";
    EXPECT_EQ(Skipped(lines), (std::vector<std::string>{
                           "--> skipped: bad\\r\\nDELE a.htm" + why,
                           "--> skipped: esc\\x1B.htm" + why,
                           "--> skipped: line\\nfolder" + why,
                           "--> skipped: pipe\\x7F" + why,
                           "--> skipped: tab\\there.htm" + why,
                       }));
    // Because the names are escaped, no log line may carry a raw CR or LF.
    for (const auto& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    // line\nfolder is left out along with its contents, and the walk still reaches sub after the
    // bad entries.
    EXPECT_EQ(Tree(ftpServer.Root() + "/www"), (std::map<std::string, std::string>{
                                                    {"a.htm", "a"},
                                                    {"sub", "<dir>"},
                                                    {"sub/z.htm", "z"},
                                                }));
    // The DELE inside a file name did not reach the server as a command, so a.htm is still there.
    EXPECT_EQ(CommandCounts().count("DELE"), 0u);
}

TEST_F(FtpUploadTest, AMissingLocalFolderStillWalksTheRemotePath)
{
    // Nothing has created `local`, so no file is sent, yet the remote folders are still made and
    // the session ends normally.
    const auto lines = Upload("www/links");
    EXPECT_EQ(lines, (std::vector<std::string>{"Creating remote folder: www", "Creating remote folder: links"}));
    EXPECT_TRUE(fs::is_directory(ftpServer.Root() + "/www/links"));
    EXPECT_EQ(statuses.back(), "Disconnected.");
}

TEST_F(FtpUploadTest, AWrongPasswordIsReportedClearlyWithoutThePassword)
{
    WriteFile(local + "/page.htm", "page");
    // A wrong password gives exactly one line, the error. It names the user and the server's 530
    // reply but not the password.
    const auto lines = Upload("www", "not the password");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused the login of user \"linkuser\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("530"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("not the password"), std::string::npos);
    EXPECT_FALSE(ftp.Connected());
    // The login failure stops the run before any folder is made.
    EXPECT_FALSE(fs::exists(ftpServer.Root() + "/www"));
}

TEST_F(FtpUploadTest, AServerThatNeverAnswersEndsWithATimeOutAndTheCallerIsServedMeanwhile)
{
    // `limits` runs the test twice: first with a 1000 ms answer wait and idle set to 0, then with
    // a 60000 ms answer wait that can only end sooner through the 800 ms idle limit.
    TSilentServer silent;
    const struct {
        int responseMs;  // the wait for any one answer
        int idleMs;      // the wait without any progress
    } limits[] = {{1000, 0}, {60000, 800}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.responseMs);
        // `ftp` persists across the loop, so the limits and OnWork are set afresh in each round.
        ftp.ResponseTimeoutMs = limit.responseMs;
        ftp.IdleTimeoutMs = limit.idleMs;
        int served = 0;
        ftp.OnWork = [&] { ++served; };
        const auto started = std::chrono::steady_clock::now();
        const auto lines = Upload("www", TFtpTestServer::Password, silent.Server());
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("did not answer in time"), std::string::npos) << lines[0];
        // Finishing under ten seconds shows that the 60000 ms answer wait did not run out in the
        // second round.
        EXPECT_LT(took, std::chrono::seconds(10));
        // The shortest round lasts about 800 ms, so eight calls need one call about every 100 ms
        // or more often. A callback made once a second would give about one.
        EXPECT_GE(served, 8);  // about every 50 ms, not once a second
        EXPECT_FALSE(ftp.Connected());
    }
}

// ---- TLS ------------------------------------------------------------------

// The servers present certificates made by the test; the client trusts only
// those (never the system's store) and verifies them as always.
class FtpTlsTest : public FtpUploadTest {
protected:
    // CaFile points the client at the certificate file the test set up as trusted.
    FtpTlsTest() { ftp.CaFile = certs.trusted; }

    // --implicit-tls makes the server expect TLS from the first byte; without it the client has to
    // ask with AUTH TLS.
    static std::vector<std::string> TlsArgs(const std::string& cert, const std::string& key, bool implicitTls)
    {
        std::vector<std::string> args{"--tls-cert", cert, "--tls-key", key};
        if (implicitTls)
            args.push_back("--implicit-tls");
        return args;
    }

    const TTestCertificates& certs = TestCertificates();
};

TEST_F(FtpTlsTest, TlsIsTakenBeforeTheLoginAndProtectsTheData)
{
    WriteFile(local + "/index.htm", "index");
    WriteFile(local + "/Arts/page.htm", "arts");
    for (bool implicitTls : {false, true}) {
        SCOPED_TRACE(implicitTls ? "implicit" : "AUTH TLS");
        TFtpTestServer server(false, TlsArgs(certs.cert, certs.key, implicitTls));
        // The test server cannot listen on the TLS port itself.
        ftp.ImplicitTlsPort = implicitTls ? server.Port() : FtpImplicitTlsPort;
        const auto lines = Upload("www", TFtpTestServer::Password, server.Server());
        EXPECT_EQ(CountStarting(lines, "ERROR"), 0u) << lines.back();
        EXPECT_EQ(Tree(server.Root() + "/www"), Tree(local));

        const auto c = server.Commands();
        // FirstLineStarting gives the index of the first matching line, or c.size() when none
        // matches, as the checks below rely on. With implicit TLS the handshake comes before any
        // command (index 0); with AUTH TLS it follows that command (index 1).
        const size_t tls = FirstLineStarting(c, "[tls]");
        ASSERT_LT(tls, c.size()) << testing::PrintToString(c);
        EXPECT_EQ(tls, implicitTls ? 0u : 1u);
        if (!implicitTls) {
            EXPECT_EQ(c[0], "AUTH TLS");
        }
        // USER comes only after TLS, PROT P comes after the login and before the first LIST or
        // STOR, and there is no PROT C, so data connections stay protected.
        EXPECT_LT(tls, FirstLineStarting(c, "USER"));
        EXPECT_LT(FirstLineStarting(c, "PASS"), FirstLineStarting(c, "PROT P"));
        EXPECT_LT(FirstLineStarting(c, "PROT P"), FirstLineStarting(c, "LIST"));
        EXPECT_LT(FirstLineStarting(c, "PROT P"), FirstLineStarting(c, "STOR"));
        EXPECT_EQ(FirstLineStarting(c, "PROT C"), c.size());
    }
}

TEST_F(FtpTlsTest, ACertificateThatDoesNotVerifyStopsTheUploadBeforeTheLogin)
{
    WriteFile(local + "/index.htm", "index");
    // Each bad certificate gets its own server. The client must stop after AUTH TLS, so the log
    // has no USER or PASS and no folder is made.
    for (const auto& bad : BadCertificates()) {
        SCOPED_TRACE(bad.name);
        TFtpTestServer server(false, TlsArgs(bad.cert, bad.key, false));
        const auto lines = Upload("www", TFtpTestServer::Password, server.Server());
        ASSERT_EQ(lines.size(), 1u);
        // The message starts with the server's address and gives the verification reason in
        // parentheses, then states that the password was not sent.
        EXPECT_EQ(lines[0].rfind("ERROR: The certificate of the FTP server " + server.Server() + " could not be verified (",
                                 0),
                  0u)
            << lines[0];
        EXPECT_NE(lines[0].find(". The password was not sent."), std::string::npos) << lines[0];
        EXPECT_FALSE(ftp.Connected());
        const auto c = server.Commands();
        EXPECT_EQ(FirstLineStarting(c, "AUTH TLS"), 0u);
        EXPECT_EQ(FirstLineStarting(c, "USER"), c.size());
        EXPECT_EQ(FirstLineStarting(c, "PASS"), c.size());
        EXPECT_FALSE(fs::exists(server.Root() + "/www"));
    }
}

TEST(FtpServerSetting, TakesAPortAfterTheHostAndRefusesWhatIsNoHost)
{
    // For cases with `ok` false, only a non-empty error is checked; host and port are ignored.
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"ftp.example.com", true, "ftp.example.com", 21},
        {" ftp.example.com:2121 ", true, "ftp.example.com", 2121},
        {"[::1]:990", true, "::1", 990},
        {"::1", true, "::1", 21},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {"host:ab", false, "", 0},
        {"ftp://host", false, "", 0},
        {"user@host", false, "", 0},
        {"host/path", false, "", 0},
        {"a b", false, "", 0},
        {":21", false, "", 0},
    };
    // Port 21 is the default and surrounding blanks are trimmed. A bracketed IPv6 address may
    // carry a port, while a bare "::1" is read as a host alone. Ports 0 and 65536 are refused, as
    // are an empty or non-numeric port, a scheme, a user, a path, a blank inside and an empty
    // host.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host, error;
        int port = 0;
        EXPECT_EQ(ParseFtpServer(c.text, host, port, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// SubFolderNames takes the long listing and the bare name list and returns the names whose long
// line marks a folder; "." is not returned. When both listings line up they pair by position. In
// the second case the "total" line breaks that pairing, so each name is matched to its own line,
// and a DOS-style <DIR> line counts as a folder.
TEST(FtpListings, SubFoldersComeFromBothListings)
{
    // Lined up: paired by position.
    EXPECT_EQ(SubFolderNames({"drwxr-xr-x 2 u g 4096 Dec 12 10:00 a b", "-rw-r--r-- 1 u g 3 Dec 12 10:00 f",
                              "drwxr-xr-x 2 u g 4096 Dec 12 10:00 ."},
                             {"a b", "f", "."}),
              (std::vector<std::string>{"a b"}));
    // A "total" line and another order: each name finds its own line.
    EXPECT_EQ(SubFolderNames({"total 8", "-rw-r--r-- 1 u g 3 Dec 12 10:00 f", "drwxr-xr-x 2 u g 4096 Dec 12 10:00 d",
                              "12-01-20  10:00AM       <DIR>          Dos"},
                             {"d", "Dos", "f"}),
              (std::vector<std::string>{"d", "Dos"}));
}

}  // namespace
