#include "uSingle.h"

#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Removes the lock and socket files a test's instances leave in the runtime folder.
class TNameCleanup {
public:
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

TNameCleanup g_cleanup;

std::string UniqueName()
{
    static std::atomic<int> counter{0};
    std::string name = "seomv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    g_cleanup.Add(name);
    return name;
}

// A peer process; killed at the end of the test.
class TPeer {
public:
    TPeer(const char* mode, const std::string& name, int waitMs = 0)
    {
        QStringList args{mode, QString::fromStdString(name)};
        if (waitMs)
            args << QString::number(waitMs);
        process_.start(SEOMV_PEER, args);
        process_.waitForStarted(5000);
    }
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
    int Finish(int ms = 15000)
    {
        process_.waitForFinished(ms);
        return process_.state() == QProcess::NotRunning ? process_.exitCode() : -1;
    }
    void Kill()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};
}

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

TEST(SingleInstance, OneLockPerName)
{
    std::string name = UniqueName();
    TSingleInstance a(name), other(UniqueName()), again(name);
    EXPECT_TRUE(a.Acquire());
    EXPECT_TRUE(other.Acquire());
    EXPECT_FALSE(again.Acquire());
}
