/*
 * Checks the single-instance guard across processes and within one process. Cross-process tests
 * start the helper SEOMV_PEER in mode "first", "second" or "busy", with a name and an optional
 * wait in ms, and compare its one-line reports. In-process tests call TSingleInstance::Acquire
 * directly and check its result and ErrorText. Every name comes from UniqueName, which registers
 * it with a global cleanup that unlinks that name's lock and socket paths when the test program
 * exits.
 */
#include "TempDatabase.h"
#include "uSingle.h"

#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Removes the lock and socket files a test's instances leave in the runtime folder.
class TNameCleanup {
public:
    // Builds a TSingleInstance only to get its paths and never acquires the lock, then unlinks
    // both files whether or not they exist.
    ~TNameCleanup()
    {
        for (const auto& name : names_) {
            TSingleInstance paths(name);
            ::unlink(paths.LockPath().c_str());
            ::unlink(paths.SocketPath().c_str());
        }
    }
    void Add(const std::string& name) { names_.push_back(name); }

private:
    std::vector<std::string> names_;
};

// A global, so its destructor runs once, after every test has finished.
TNameCleanup g_cleanup;

std::string UniqueName()
{
    // The process id keeps names apart from other test programs running at the same time. The
    // atomic counter gives each call in this process a different name.
    static std::atomic<int> counter{0};
    std::string name = "seomv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    g_cleanup.Add(name);
    return name;
}

// A peer process; killed at the end of the test.
class TPeer {
public:
    // The wait is passed as a third argument only when it is nonzero.
    TPeer(const char* mode, const std::string& name, int waitMs = 0)
    {
        QStringList args{mode, QString::fromStdString(name)};
        if (waitMs)
            args << QString::number(waitMs);
        process_.start(SEOMV_PEER, args);
        process_.waitForStarted(5000);
    }
    // Kills a peer that is still running, so it cannot outlive its test and keep holding the lock.
    ~TPeer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits for one line of output.
    std::string Line(int ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < ms)
            process_.waitForReadyRead(100);
        return process_.canReadLine() ? process_.readLine().trimmed().toStdString() : std::string("<none>");
    }
    // Returns -1 if the peer is still running after ms, which keeps a timeout apart from a real
    // exit code.
    int Finish(int ms = 15000)
    {
        process_.waitForFinished(ms);
        return process_.state() == QProcess::NotRunning ? process_.exitCode() : -1;
    }
    // Sends SIGKILL directly, so the peer cannot release anything itself; any cleanup has to come
    // from the process ending.
    void Kill()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};
}

// The second copy gets an answer and exits 0, and the first reports that it was asked to come
// forward.
TEST(SingleInstance, ASecondCopyAsksTheFirstToComeForwardAndEnds)
{
    std::string name = UniqueName();
    TPeer first("first", name);
    ASSERT_EQ(first.Line(), "ready");

    TPeer second("second", name, 5000);
    EXPECT_EQ(second.Line(), "answered");
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(first.Line(), "activated");
}

// After the first copy is killed, a new copy becomes the first, and a later second copy is
// answered over the socket.
TEST(SingleInstance, TheLockDiesWithTheFirstCopy)
{
    std::string name = UniqueName();
    TPeer first("first", name);
    ASSERT_EQ(first.Line(), "ready");
    first.Kill();

    // No stale lock or socket: the next copy is the first one.
    TPeer next("first", name);
    EXPECT_EQ(next.Line(), "ready");
    TPeer second("second", name, 5000);
    EXPECT_EQ(second.Line(), "answered");
}

// The busy first copy never answers. The second copy reports "no answer" after its 1000 ms wait
// and still exits 0. The 8000 ms bound also covers process start-up.
TEST(SingleInstance, ABusyFirstCopyDoesNotHangTheSecond)
{
    std::string name = UniqueName();
    TPeer first("busy", name);
    ASSERT_EQ(first.Line(), "ready");

    QElapsedTimer clock;
    clock.start();
    TPeer second("second", name, 1000);
    EXPECT_EQ(second.Line(), "no answer");
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_LT(clock.elapsed(), 8000);
}

// The lock is per name and exclusive even within one process: a second guard for the same name
// gets AnotherCopy.
TEST(SingleInstance, OneLockPerName)
{
    std::string name = UniqueName();
    TSingleInstance a(name), other(UniqueName()), again(name);
    EXPECT_EQ(a.Acquire(), TSingleInstance::Acquired);
    EXPECT_EQ(other.Acquire(), TSingleInstance::Acquired);
    EXPECT_EQ(again.Acquire(), TSingleInstance::AnotherCopy);
}

// Lock paths another user could have planted: the guard refuses them with a
// reason instead of switching itself off, and never writes through a link.
TEST(SingleInstance, APlantedLockPathIsRefusedNeverFollowed)
{
    // Cases that need root chown files to uid 65534 and are skipped for other users.
    struct TCase {
        const char* what;
        bool needsRoot;
        void (*plant)(const std::string& folder, const std::string& lock, const std::string& victim);
    };
    const TCase cases[] = {
        {"lock file is a link", false,
         [](const std::string& f, const std::string& lock, const std::string& victim) {
             ::mkdir(f.c_str(), 0700);
             ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0);
         }},
        {"folder is a link", false,
         [](const std::string& f, const std::string&, const std::string& victim) {
             std::string real = f + "-real";
             ::mkdir(real.c_str(), 0700);
             ASSERT_EQ(::symlink(real.c_str(), f.c_str()), 0);
             (void)victim;
         }},
        {"folder open to others", false,
         [](const std::string& f, const std::string&, const std::string&) {
             ::mkdir(f.c_str(), 0700);
             ::chmod(f.c_str(), 0777);
         }},
        {"folder of another user", true,
         [](const std::string& f, const std::string&, const std::string&) {
             ::mkdir(f.c_str(), 0700);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         }},
        {"lock file of another user", true,
         [](const std::string& f, const std::string& lock, const std::string&) {
             ::mkdir(f.c_str(), 0700);
             int fd = ::open(lock.c_str(), O_CREAT | O_WRONLY, 0600);
             ::close(fd);
             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::getuid() != 0)
            continue;
        TTempFolder tmp;
        const std::string root = tmp.Path();
        std::string folder = root + "/run";
        std::string victim = root + "/victim";
        {
            std::FILE* v = std::fopen(victim.c_str(), "w");
            std::fputs("keep", v);
            std::fclose(v);
        }
        // Uses an explicit folder, so LockPath points inside the temporary folder that the case
        // plants in.
        TSingleInstance guard("seomv-planted", folder);
        c.plant(folder, guard.LockPath(), victim);
        EXPECT_EQ(guard.Acquire(), TSingleInstance::NoLock);
        EXPECT_FALSE(guard.ErrorText().empty());
        struct stat st {};
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        // The victim still holds its four bytes "keep", so nothing was written through a link.
        EXPECT_EQ(st.st_size, 4);
    }

    // A private folder that is not there yet is made, mode 0700.
    TTempFolder tmp;
    std::string folder = tmp.Path() + "/run";
    TSingleInstance guard("seomv-fresh", folder);
    EXPECT_EQ(guard.Acquire(), TSingleInstance::Acquired) << guard.ErrorText();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the permission bits are compared, so other mode bits do not affect the result.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
