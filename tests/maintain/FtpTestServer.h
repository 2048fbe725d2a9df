#pragma once
// A real FTP server for the upload tests and benchmark: tests/servers/
// ftp_server.py (pyftpdlib) started as a child process on 127.0.0.1 with a
// root folder of its own, stopped (and its folder removed) on destruction.
// The server logs every command it gets, so tests can see the conversation
// (and "[tls]" where TLS began).
#include "ChildServer.h"
#include "SilentServer.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef SEOMV_FTP_SERVER
#error "SEOMV_FTP_SERVER must name tests/servers/ftp_server.py"
#endif

class TFtpTestServer {
public:
    static constexpr const char* User = "linkuser";
    static constexpr const char* Password = "s3cret pass";

    // `extraArgs`: more options of the script (TLS).
    explicit TFtpTestServer(bool emptyListings = false, const std::vector<std::string>& extraArgs = {})
    {
        char folder[] = "/tmp/seomv-ftp-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("mkdtemp failed");
        base_ = folder;
        root_ = base_ + "/root";
        std::filesystem::create_directory(root_);
        std::vector<std::string> args = {root_, User, Password, "--log", base_ + "/commands.log"};
        if (emptyListings)
            args.push_back("--empty-listings");
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        try {
            server_ = std::make_unique<TChildServer>(SEOMV_FTP_SERVER, args);
        } catch (...) {
            RemoveFolder();
            throw;
        }
    }
    ~TFtpTestServer()
    {
        server_.reset();
        RemoveFolder();
    }
    TFtpTestServer(const TFtpTestServer&) = delete;
    TFtpTestServer& operator=(const TFtpTestServer&) = delete;

    int Port() const { return server_->Port(); }
    // "127.0.0.1:port", as the Settings host box holds it.
    std::string Server() const { return "127.0.0.1:" + std::to_string(Port()); }
    // The login folder on disk.
    const std::string& Root() const { return root_; }
    // The commands received so far, each as "COMMAND argument" (the
    // password left out), in the order they came.
    std::vector<std::string> Commands() const
    {
        return LogLines(base_ + "/commands.log");
    }

private:
    void RemoveFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    std::string base_;
    std::string root_;
    std::unique_ptr<TChildServer> server_;
};
