/*
 * Finds the folder of the running executable and builds the database path from it, unless a
 * process-wide override is set. It also writes prefixed log lines to standard error and formats
 * printf-style text into a std::string. The override and the log each have their own mutex, so
 * these calls can be made from any thread.
 */
#include "uHelper.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {
std::mutex g_overrideLock;
std::string g_override;
std::mutex g_logLock;
}

std::string GetProgramFolder()
{
    std::vector<char> buf(4096);
    // readlink does not add a terminating zero, and it returns the full buffer size when the path
    // may be cut off. So only a shorter result is accepted; otherwise the buffer doubles (4096,
    // then 8192, and so on) and the call is repeated.
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "./";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            auto slash = path.rfind('/');
            return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

void SetDatabaseFileNameOverride(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_overrideLock);
    g_override = path;
}

std::string GetDatabaseFileName()
{
    {
        std::lock_guard<std::mutex> hold(g_overrideLock);
        if (!g_override.empty())
            return g_override;
    }
    // The default is worked out again on every call, so it follows the executable's current
    // location.
    return GetProgramFolder() + "seomv.mdb";
}

void DebugLog(const std::string& message)
{
    std::string line = "SEO Marvolent: " + message + "\n";
    // One write per line under a lock, so lines from several threads never interleave.
    std::lock_guard<std::mutex> hold(g_logLock);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR
        // is retried; any other error silently drops the rest of the line.
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first vsnprintf uses up its va_list, so a copy measures the length and the original is
    // kept for the real write.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The extra byte holds the terminating zero that vsnprintf writes; the string is then cut
        // back to n. When n <= 0 (empty output or an encoding error), the result is ''.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}
