#pragma once
// A test server script (tests/servers/*.py) run as a child process with
// Debian's Python. The script prints its port on its first output line; the
// child is ended when this object goes.
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TChildServer {
public:
    // `script` is a file name inside tests/servers.
    TChildServer(const std::string& script, std::vector<std::string> args)
    {
        args.insert(args.begin(), std::string(SEOMV_TEST_SERVERS_DIR) + "/" + script);
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("/usr/bin/python3"));
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv("/usr/bin/python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            Stop();
            throw std::runtime_error("test server did not start: " + script);
        }
    }
    ~TChildServer() { Stop(); }
    TChildServer(const TChildServer&) = delete;
    TChildServer& operator=(const TChildServer&) = delete;

    int Port() const { return port_; }

private:
    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    int port_ = 0;
};
