#pragma once
// Lets only one copy of the program run per user. The first copy holds a lock
// on a file (the kernel releases it when that copy dies, so no lock goes
// stale) and listens on a local socket; a second copy asks the first over that
// socket to come to the front, waits a bounded time for the answer, and ends.
#include <QObject>
#include <functional>
#include <string>

class QLocalServer;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum TAcquireResult { Acquired, AnotherCopy, NoLock };

    // `name` tells instances apart; the lock and the socket are per user, in
    // a folder only this user can write to (`folder`, when given, for tests).
    explicit TSingleInstance(const std::string& name, const std::string& folder = "");
    ~TSingleInstance() override;

    // Acquired when this is the only copy; it then holds the lock until
    // destroyed. NoLock when no trustworthy lock could be had (ErrorText()
    // says why): the caller must not run unguarded then.
    TAcquireResult Acquire();
    const std::string& ErrorText() const { return error_; }
    // Second copy: asks the first to come to the front. True when the first
    // answered within `timeoutMs`.
    bool ActivateFirstCopy(int timeoutMs);
    // First copy: handles activation requests on the main thread.
    bool Listen(std::function<void()> onActivate);

    std::string LockPath() const { return lockPath_; }
    std::string SocketPath() const { return socketPath_; }

private:
    void OnConnection();

    bool PrepareFolder();

    std::string folder_;
    std::string error_;
    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> onActivate_;
};

extern const char* const SingleInstanceName;      // "seomarvolent-only-one"
extern const char* const AnotherInstanceMessage;  // shown by the second copy
// The folder the lock and socket live in when none is given: the user's
// runtime folder when it is private, else a private folder under /tmp.
std::string SingleInstanceFolder();
