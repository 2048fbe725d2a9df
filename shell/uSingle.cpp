/*
 * Takes a non-blocking exclusive flock on a file in a private per-user folder and serves a
 * one-line local socket protocol beside it. Acquire prepares the folder, refuses links and foreign
 * files, and reports EWOULDBLOCK as another copy. The holder then calls Listen, which deletes any
 * socket file at the path, so it belongs after a successful Acquire. A second copy calls
 * ActivateFirstCopy, which sends kRequest and needs exactly kAnswer back within one shared time
 * budget.
 */
#include "uSingle.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const SingleInstanceName = "seomarvolent-only-one";
const char* const AnotherInstanceMessage = "Another instance of SEO Marvolent is already running.";

namespace {
// Both messages are single lines, and each side reads until it sees a newline.
const QByteArray kRequest = "activate\n";
const QByteArray kAnswer = "done\n";

// A folder that only this user can change: a real directory (not a link),
// owned by us, no access for group or others. Anything else could let
// another user plant the lock file and switch the guard off.
bool PrivateFolder(const std::string& path)
{
    // lstat describes a link itself rather than its target, so a link fails S_ISDIR.
    struct stat st {};
    // 077 masks the group and other bits: mode 0700 passes, 0750 fails.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}
}

std::string SingleInstanceFolder()
{
    // An unset or empty variable, or a runtime folder that is not private, falls through to the
    // /tmp path.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir && PrivateFolder(dir))
        return dir;
    // This path is not checked here; PrepareFolder creates and checks it before use.
    return "/tmp/seomarvolent-" + std::to_string(::getuid());
}

TSingleInstance::TSingleInstance(const std::string& name, const std::string& folder)
    : folder_(folder.empty() ? SingleInstanceFolder() : folder)
{
    // For example, folder /run/user/1000, name x and uid 1000 give /run/user/1000/x-1000.lock and
    // /run/user/1000/x-1000.socket.
    std::string base = folder_ + "/" + name + "-" + std::to_string(::getuid());
    lockPath_ = base + ".lock";
    socketPath_ = base + ".socket";
}

TSingleInstance::~TSingleInstance()
{
    if (server_) {
        server_->close();
        QLocalServer::removeServer(QString::fromStdString(socketPath_));
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool TSingleInstance::PrepareFolder()
{
    // EEXIST is accepted because PrivateFolder then rejects an existing folder owned by someone
    // else or open to others.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = "Cannot create the folder " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    if (!PrivateFolder(folder_)) {
        error_ = "The folder " + folder_ + " is not a private folder of this user.";
        return false;
    }
    return true;
}

TSingleInstance::TAcquireResult TSingleInstance::Acquire()
{
    // A repeat call while the lock is held returns Acquired without opening the file again.
    if (lockFd_ >= 0)
        return Acquired;
    error_.clear();
    if (!PrepareFolder())
        return NoLock;
    // O_NOFOLLOW fails on a link at the path, O_NONBLOCK keeps open from blocking on a FIFO there,
    // and O_CLOEXEC keeps the descriptor out of child processes. Mode 0600 applies only when the
    // file is created.
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        error_ = "Cannot open the lock file " + lockPath_ + ": " + std::strerror(errno);
        return NoLock;
    }
    struct stat st {};
    // fstat checks the very file that was opened, so it cannot be swapped between the check and
    // the lock.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        error_ = "The lock file " + lockPath_ + " is not a file of this user.";
        return NoLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may change it.
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return AnotherCopy;
        error_ = "Cannot lock " + lockPath_ + ": " + std::strerror(err);
        return NoLock;
    }
    // The descriptor stays open for the object's life; the destructor's close releases the lock.
    lockFd_ = fd;
    return Acquired;
}

// One clock covers the connect, write and read waits. With 1000 ms and a 300 ms connect, the write
// may take up to 700 ms and the reads get what is left.
bool TSingleInstance::ActivateFirstCopy(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRequest);
    // The floor of 1 keeps the wait positive, because a Qt wait of -1 would mean no time limit.
    if (!socket.waitForBytesWritten(std::max(1, timeoutMs - static_cast<int>(clock.elapsed()))))
        return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        int left = timeoutMs - static_cast<int>(clock.elapsed());
        // Stopping at left <= 0 likewise never hands a negative wait to waitForReadyRead.
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
        reply += socket.readAll();
    }
    // Any extra bytes after the answer line make the reply count as failed.
    return reply == kAnswer;
}

bool TSingleInstance::Listen(std::function<void()> onActivate)
{
    onActivate_ = std::move(onActivate);
    if (!server_) {
        server_ = new QLocalServer(this);
        // UserAccessOption limits the socket to the same user.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnConnection);
    }
    // We hold the lock, so a socket file left at the path is stale.
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    return server_->listen(QString::fromStdString(socketPath_));
}

void TSingleInstance::OnConnection()
{
    // Drains every pending connection on each signal, not just one.
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Partial reads are gathered in a property on the client socket until a newline
            // arrives.
            QByteArray request = client->property("request").toByteArray() + client->readAll();
            client->setProperty("request", request);
            // More than four times the request length (36 bytes) is cut off at once.
            if (request.size() > kRequest.size() * 4) {
                client->abort();  // not one of ours
                return;
            }
            if (!request.contains('\n'))
                return;
            // Only the exact request runs the callback. Any other newline-terminated input still
            // gets the answer and is disconnected.
            if (request == kRequest && onActivate_)
                onActivate_();
            client->write(kAnswer);
            client->flush();
            client->disconnectFromServer();
        });
    }
}
