/*
 * Gives workers a random number per thread and a pause that either sleeps or hands the delay to a
 * handler, which is shared under one mutex.
 */
#include "uPause.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {
std::mutex g_pauseLock;
std::function<void(int)> g_pauseHandler;
}

int Random(int range)
{
    if (range <= 0)
        return 0;
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, range - 1)(engine);
}

void SetPauseHandler(std::function<void(int ms)> handler)
{
    std::lock_guard<std::mutex> hold(g_pauseLock);
    g_pauseHandler = std::move(handler);
}

void WorkerPause(int ms)
{
    std::function<void(int)> handler;
    {
        std::lock_guard<std::mutex> hold(g_pauseLock);
        // Copied under the lock, so the handler runs unlocked and can be replaced meanwhile.
        handler = g_pauseHandler;
    }
    if (handler)
        handler(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
