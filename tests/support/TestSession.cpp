#include "TestSession.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool FromTheSession(const std::string& name)
{
    if (StartsWith(name, "QT_") || StartsWith(name, "QTWEBENGINE_") || StartsWith(name, "LC_"))
        return true;
    // libcurl reads these in either case, for every protocol the tests use.
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (lower.size() > 6 && lower.compare(lower.size() - 6, 6, "_proxy") == 0)
        return true;
    for (const char* session : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                                "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                                "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "LANG", "LANGUAGE"})
        if (name == session)
            return true;
    return false;
}
}  // namespace

void TakeTestSession(const char* platform, char** argv)
{
    // Names first: unsetenv changes the table under a walk.
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        names.push_back(text.substr(0, text.find('=')));
    }
    // What the tests take for granted: their texts (the system's error
    // messages, numbers) in the one language they are written in, their own
    // platform, and no browser sandbox, which needs kernel features a test
    // machine may not grant.
    const std::pair<const char*, const char*> own[] = {
        {"LANG", "C.UTF-8"}, {"QT_QPA_PLATFORM", platform}, {"QTWEBENGINE_DISABLE_SANDBOX", "1"}};
    bool dropped = false;
    for (const std::string& name : names) {
        bool ours = false;
        for (const auto& [ownName, value] : own)
            ours = ours || (name == ownName && std::strcmp(std::getenv(ownName), value) == 0);
        if (!ours && FromTheSession(name)) {
            ::unsetenv(name.c_str());
            dropped = true;
        }
    }
    for (const auto& [name, value] : own)
        ::setenv(name, value, 1);
    // Only what was dropped needs a fresh start; what is set here is read
    // after main. Started again, nothing is dropped.
    if (dropped)
        ::execv("/proc/self/exe", argv);
}
