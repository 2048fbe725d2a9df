#pragma once
// Sends every plain-http request of a test through a loopback proxy, so
// outside host names reach the test's own server and nothing leaves the
// machine.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The old environment comes back on destruction.
class TProxyEnvironment {
public:
    explicit TProxyEnvironment(const std::string& proxy)
    {
        for (const char* name : {"no_proxy", "NO_PROXY", "http_proxy"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("http_proxy", proxy.c_str(), 1);
    }
    ~TProxyEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
