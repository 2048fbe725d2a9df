#pragma once
// For tests that put a named pipe or an endless device where a file is to be
// copied: should the code under test block on the pipe or read the device
// without end, the test fails instead of hanging or filling the disk.
//   - Files this process writes stop at `maxBytes`: the write fails with
//     EFBIG (the signal the kernel would send is ignored meanwhile).
//   - After `timeoutMs`, a writer opens the pipe at `fifo` and closes it at
//     once, so that an open blocked on it returns and reads end of file.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

class TRunawayCopyGuard {
public:
    TRunawayCopyGuard(std::string fifo, rlim_t maxBytes, int timeoutMs) : fifo_(std::move(fifo))
    {
        ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
        rlimit limit = oldLimit_;
        limit.rlim_cur = maxBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        watchdog_ = std::thread([this, timeoutMs] {
            std::unique_lock<std::mutex> hold(lock_);
            if (done_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return finished_; }))
                return;
            fired_ = true;
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~TRunawayCopyGuard()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
        std::signal(SIGXFSZ, oldSignal_);
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
    }
    TRunawayCopyGuard(const TRunawayCopyGuard&) = delete;
    TRunawayCopyGuard& operator=(const TRunawayCopyGuard&) = delete;

    // True when the time ran out: something waited on the pipe.
    bool Fired()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return fired_;
    }

private:
    std::string fifo_;
    rlimit oldLimit_ {};
    void (*oldSignal_)(int) = SIG_DFL;
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false, fired_ = false;
    std::thread watchdog_;
};
