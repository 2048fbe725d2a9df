#pragma once
// Holds workers (or a server's handler) until the test lets them go.
#include <condition_variable>
#include <mutex>

class TLatch {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return open_; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};
