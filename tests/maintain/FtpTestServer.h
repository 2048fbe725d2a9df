#pragma once
// A real FTP server for the upload tests and benchmark: tests/servers/
// ftp_server.py (pyftpdlib) started as a child process on 127.0.0.1 with a
// root folder of its own, stopped (and its folder removed) on destruction.
// Also a "server" that accepts connections and never says a word.
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef SEOMV_FTP_SERVER
#error "SEOMV_FTP_SERVER must name tests/servers/ftp_server.py"
#endif

class TFtpTestServer {
public:
    static constexpr const char* User = "linkuser";
    static constexpr const char* Password = "s3cret pass";

    explicit TFtpTestServer(bool emptyListings = false)
    {
        char folder[] = "/tmp/seomv-ftp-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("mkdtemp failed");
        base_ = folder;
        root_ = base_ + "/root";
        std::filesystem::create_directory(root_);

        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> args = {"/usr/bin/python3", SEOMV_FTP_SERVER, root_, User, Password};
        if (emptyListings)
            args.push_back("--empty-listings");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Only async-signal-safe calls between fork and exec: other threads run.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 15000) > 0) {
            char buffer[64];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<size_t>(got));
        }
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            Stop();
            throw std::runtime_error("the FTP test server did not start");
        }
    }
    ~TFtpTestServer()
    {
        Stop();
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    TFtpTestServer(const TFtpTestServer&) = delete;
    TFtpTestServer& operator=(const TFtpTestServer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:port", as the Settings host box holds it.
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    // The login folder on disk.
    const std::string& Root() const { return root_; }

private:
    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    std::string base_;
    std::string root_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Listens on 127.0.0.1: the kernel completes every connection, and nothing
// is ever sent back.
class TSilentServer {
public:
    TSilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(address.sin_port);
    }
    ~TSilentServer() { ::close(fd_); }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};
