/*
 * Tests the toolkit helpers: the database file name and its override, how a scratch database
 * redirects that name, the prefixed debug log line and its behaviour under many threads, and
 * printf-style Format. TStderrToFile swaps file descriptor 2 for a file in a temporary folder, so
 * the thread test can read back every byte written. SplitLines then breaks that capture into lines
 * for parsing. The database-name tests clear the override or check that it is put back, because
 * the name they read is state that all tests share.
 */
#include "TempDatabase.h"
#include "uHelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sends file descriptor 2 to a scratch file for as long as it lives, so that
// raw write() calls are captured too, not only what goes through std::cerr.
class TStderrToFile {
public:
    // The file is opened before anything is redirected, so a failure throws while stderr is still
    // intact. The C stream is flushed first so earlier text lands on the real stderr. The original
    // descriptor is kept in saved_ before slot 2 is replaced, and the file's own descriptor is
    // closed because slot 2 now holds a copy of it.
    TStderrToFile()
    {
        path_ = folder_.Path() + "/stderr.txt";
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            throw std::runtime_error("cannot open the capture file");
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Restore sets saved_ to -1, so calling Finish and then running the destructor restores stderr
    // only once.
    ~TStderrToFile() { Restore(); }

    // Restores first, which flushes pending output into the file and stops further writes going
    // there, and only then reads the whole capture.
    std::string Finish()
    {
        Restore();
        return ReadFile(path_);
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        // Flushed again so that text buffered during the capture goes to the file, not to the
        // restored stream.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    // Declared first so it exists before the constructor body takes its path, and destroyed last,
    // after the destructor body has restored stderr.
    TTempFolder folder_;
    std::string path_;
    // -1 means there is nothing to restore.
    int saved_ = -1;
};

// Splits on '\n' and drops the newlines: "a\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"},
// and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size())
        lines.push_back(text.substr(start));  // an unterminated tail counts as a line
    return lines;
}

}  // namespace

// The override is cleared first so the default is compared: the fixed file name in the folder of
// the running binary, found through /proc/self/exe. The program folder carries a trailing slash.
TEST(DatabaseFileName, IsSeomvMdbBesideTheExecutable)
{
    SetDatabaseFileNameOverride("");
    fs::path exe = fs::canonical("/proc/self/exe");
    EXPECT_EQ(GetDatabaseFileName(), (exe.parent_path() / "seomv.mdb").string());
    EXPECT_EQ(GetProgramFolder(), exe.parent_path().string() + "/");
}

TEST(DatabaseFileName, OverrideIsUsedUntilCleared)
{
    // Built before the override is set, so it holds the default name to expect once the override
    // is cleared.
    std::string normal = GetProgramFolder() + "seomv.mdb";
    SetDatabaseFileNameOverride("/tmp/elsewhere/other.mdb");
    EXPECT_EQ(GetDatabaseFileName(), "/tmp/elsewhere/other.mdb");
    SetDatabaseFileNameOverride("");
    EXPECT_EQ(GetDatabaseFileName(), normal);
}

TEST(DatabaseFileName, ScratchDatabasePointsTheProgramAtItsCopy)
{
    std::string normal = GetDatabaseFileName();
    {
        // While the scratch database lives, the program's database name is its copy's path;
        // leaving the block must bring the earlier name back.
        TTempDatabase db;
        EXPECT_EQ(GetDatabaseFileName(), db.Path());
        EXPECT_NE(db.Path(), normal);
    }
    EXPECT_EQ(GetDatabaseFileName(), normal);
}

TEST(DebugLog, WritesOnePrefixedLine)
{
    struct Case {
        std::string message;
        std::string expected;
    };
    // The message is written as given and not used as a format, so "%s %d" come out literally. An
    // empty message still gives the prefix and the newline, and a 10000-character message is not
    // cut.
    const std::vector<Case> cases = {
        {"hello", "SEO Marvolent: hello\n"},
        {"", "SEO Marvolent: \n"},
        {"100% done, %s %d", "SEO Marvolent: 100% done, %s %d\n"},
        {"GetProfileID --> fname = /a b/c.mdb | profile = X", "SEO Marvolent: GetProfileID --> fname = /a b/c.mdb | profile = X\n"},
        {std::string(10000, 'x'), "SEO Marvolent: " + std::string(10000, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        // Each case captures only its own call, so the expected text is exactly one line.
        testing::internal::CaptureStderr();
        DebugLog(c.message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << "message: " << c.message.substr(0, 40);
    }
}

TEST(DebugLog, LinesFromManyThreadsNeverInterleave)
{
    constexpr int kThreads = 16;
    constexpr int kLines = 200;
    // Long lines make a split write likely to show up if the lock were missing.
    const std::string padding(3000, '.');
    // Each line names its thread and index, so it can be parsed back and compared exactly with
    // what that thread sent.
    auto message = [&](int t, int l) { return "thread " + std::to_string(t) + " line " + std::to_string(l) + " " + padding; };

    std::string captured;
    {
        // The threads are joined before Finish, so every line is written before stderr is
        // restored.
        TStderrToFile capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int l = 0; l < kLines; ++l)
                    DebugLog(message(t, l));
            });
        for (auto& th : threads)
            th.join();
        captured = capture.Finish();
    }

    ASSERT_FALSE(captured.empty());
    // A final newline shows that the last line was written whole.
    EXPECT_EQ(captured.back(), '\n');
    std::map<int, int> nextLine;  // lines of one thread keep their order
    int count = 0;
    for (const auto& line : SplitLines(captured)) {
        int t = -1, l = -1;
        // Requiring both numbers from sscanf catches lines that were cut or merged; the exact
        // comparison then catches foreign bytes anywhere in the padding.
        ASSERT_EQ(std::sscanf(line.c_str(), "SEO Marvolent: thread %d line %d", &t, &l), 2) << line.substr(0, 80);
        ASSERT_EQ(line, "SEO Marvolent: " + message(t, l)) << line.substr(0, 80);
        // The map gives 0 for a thread not yet seen, so each thread's lines must appear as 0, 1, 2
        // and so on.
        EXPECT_EQ(nextLine[t], l) << "thread " << t;
        nextLine[t] = l + 1;
        ++count;
    }
    // 16 threads of 200 lines make 3200 lines, so none was lost or split in two.
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(Format, FormatsLikePrintf)
{
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::string longArg(5000, 'y');
    // "%06.2f" with 2.5 pads to width 6 with zeros, giving "002.50". The 5000-character argument
    // checks that a long result comes back whole.
    const std::vector<Case> cases = {
        {Format("%s", ""), ""},
        {Format("plain"), "plain"},
        {Format("%d|%06.2f|%s", -42, 2.5, "x"), "-42|002.50|x"},
        {Format("[%s]", longArg.c_str()), "[" + longArg + "]"},
        {Format("%s = %s", "fname", "/tmp/a b.mdb"), "fname = /tmp/a b.mdb"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}
