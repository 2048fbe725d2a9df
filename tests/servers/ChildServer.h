#pragma once
// A test server script (tests/servers/*.py) run as a child process with
// Debian's Python. The script binds 127.0.0.1, prints its port on its first
// output line and serves until it is killed. The child is killed when this
// object goes, and by the kernel when the test process dies first (a crash,
// or the test runner's time-out), so no server outlives its test.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TChildServer {
public:
    // `script`: an absolute path, or a file name inside tests/servers.
    TChildServer(const std::string& script, std::vector<std::string> args)
    {
        std::string path = script;
#ifdef SEOMV_TEST_SERVERS_DIR
        if (path.empty() || path[0] != '/')
            path = std::string(SEOMV_TEST_SERVERS_DIR) + "/" + script;
#endif
        args.insert(args.begin(), {"/usr/bin/python3", path});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const pid_t parent = ::getpid();
        // Only async-signal-safe calls between fork and exec: other threads run.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);  // dup2 clears close-on-exec on the copy
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            throw std::runtime_error("fork failed");
        }
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 15000) > 0) {
            char buffer[64];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            line.append(buffer, static_cast<size_t>(got));
        }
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
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// The lines of a server's log file, in order; none while there is no file.
inline std::vector<std::string> LogLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Where the first of a server's logged lines that starts with `prefix` is;
// lines.size() when none does.
inline size_t FirstLineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return lines.size();
}
