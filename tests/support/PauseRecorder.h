#pragma once
// Workers' pauses are recorded, never slept, for as long as the recorder lives.
#include "uPause.h"

#include <mutex>
#include <utility>
#include <vector>

class TPauseRecorder {
public:
    TPauseRecorder()
    {
        SetPauseHandler([this](int ms) {
            std::lock_guard<std::mutex> hold(lock_);
            pauses_.push_back(ms);
        });
    }
    ~TPauseRecorder() { SetPauseHandler(nullptr); }
    TPauseRecorder(const TPauseRecorder&) = delete;
    TPauseRecorder& operator=(const TPauseRecorder&) = delete;

    // Every pause so far, in milliseconds.
    std::vector<int> Pauses() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return pauses_;
    }
    // The pauses since the last take.
    std::vector<int> Take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(pauses_, {});
    }
    void Clear() { Take(); }

private:
    mutable std::mutex lock_;
    std::vector<int> pauses_;
};
