#pragma once
// Requests held at the loopback server until the test lets them through. A
// fixture's TearDown opens every gate still shut, before it waits for the
// workers that may sit in those requests.
#include "LoopbackHttpServer.h"

#include <set>
#include <string>

class TServerGates {
public:
    explicit TServerGates(TLoopbackHttpServer& server) : server_(server) {}
    void Gate(const std::string& key)
    {
        keys_.insert(key);
        server_.Gate(key);
    }
    void OpenAll()
    {
        for (const auto& key : keys_)
            server_.OpenGate(key);
    }

private:
    TLoopbackHttpServer& server_;
    std::set<std::string> keys_;
};
