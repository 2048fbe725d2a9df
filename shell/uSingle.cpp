#include "uSingle.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const SingleInstanceName = "seomarvolent-only-one";
const char* const AnotherInstanceMessage = "Another instance of SEO Marvolent is already running.";

namespace {
const QByteArray kRequest = "activate\n";
const QByteArray kAnswer = "done\n";

std::string RuntimeFolder()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (dir && *dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
        return dir;
    return "/tmp";
}
}

TSingleInstance::TSingleInstance(const std::string& name)
{
    std::string base = RuntimeFolder() + "/" + name + "-" + std::to_string(::getuid());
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

bool TSingleInstance::Acquire()
{
    if (lockFd_ >= 0)
        return true;
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;  // no lock possible here: never keep the user out for that
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool TSingleInstance::ActivateFirstCopy(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(std::max(1, timeoutMs - static_cast<int>(clock.elapsed()))))
        return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
        reply += socket.readAll();
    }
    return reply == kAnswer;
}

bool TSingleInstance::Listen(std::function<void()> onActivate)
{
    onActivate_ = std::move(onActivate);
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnConnection);
    }
    // We hold the lock, so a socket file left at the path is stale.
    QLocalServer::removeServer(QString::fromStdString(socketPath_));
    return server_->listen(QString::fromStdString(socketPath_));
}

void TSingleInstance::OnConnection()
{
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            QByteArray request = client->property("request").toByteArray() + client->readAll();
            client->setProperty("request", request);
            if (request.size() > kRequest.size() * 4) {
                client->abort();  // not one of ours
                return;
            }
            if (!request.contains('\n'))
                return;
            if (request == kRequest && onActivate_)
                onActivate_();
            client->write(kAnswer);
            client->flush();
            client->disconnectFromServer();
        });
    }
}
