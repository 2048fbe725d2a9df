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
    // `name` tells instances apart; the lock and the socket are per user.
    explicit TSingleInstance(const std::string& name);
    ~TSingleInstance() override;

    // True when this is the only copy; it then holds the lock until destroyed.
    bool Acquire();
    // Second copy: asks the first to come to the front. True when the first
    // answered within `timeoutMs`.
    bool ActivateFirstCopy(int timeoutMs);
    // First copy: handles activation requests on the main thread.
    bool Listen(std::function<void()> onActivate);

    std::string LockPath() const { return lockPath_; }
    std::string SocketPath() const { return socketPath_; }

private:
    void OnConnection();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> onActivate_;
};

extern const char* const SingleInstanceName;      // "seomarvolent-only-one"
extern const char* const AnotherInstanceMessage;  // shown by the second copy
