#pragma once
// An HTTP/1.1 server on 127.0.0.1 with a port of its own, for tests that
// need a web server: scripted answers per path, misbehaviour on demand
// (silence, early close, redirect loops, zero bytes, chunked bodies), a
// record of every request, and a proxy mode that answers absolute-form
// requests for any host, so that a client with http_proxy pointing here
// can be given pages of fixed outside addresses without leaving the machine.
//
// It listens from construction on and stops in the destructor, which also
// ends connections that are in the middle of a silence or a send.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct TLoopbackRequest {
    std::string Method;
    std::string Target;   // as sent: "/p?q", or "http://host/p?q" through the proxy mode
    bool Proxied = false; // the target was in absolute form
    std::string Host;     // host[:port] of an absolute target, else the Host header
    std::string Path;     // the target's path, "/" at least
    std::string Query;    // text after the first '?', '' when none
    std::string Version;  // "HTTP/1.1"
    THttpHeaders Headers; // in the order sent
    std::string Body;     // chunked bodies come here decoded

    // First header of that name, ASCII case ignored; '' when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

struct TLoopbackResponse {
    static constexpr std::size_t Never = static_cast<std::size_t>(-1);

    int Status = 200;
    std::string Reason;   // '' gives the usual phrase for Status
    THttpHeaders Headers; // Content-Type text/html is added when none is given
    std::string Body;     // may hold zero bytes

    // How the body is framed: Content-Length (default), chunked in pieces of
    // ChunkBytes, or ended by closing the connection.
    bool Chunked = false;
    std::size_t ChunkBytes = 1000;
    bool CloseDelimited = false;

    int DelayMs = 0;                 // silence before the status line
    std::size_t StallAtByte = Never; // silence after the headers and this many body bytes...
    int StallMs = 0;                 // ...for this long
    std::size_t CloseAtByte = Never; // close after the headers and this many body bytes
    std::size_t PieceBytes = 0;      // when set, the body goes out in pieces this size...
    int PieceIntervalMs = 0;         // ...with this pause between them

    static TLoopbackResponse Ok(std::string body, std::string contentType = "text/html; charset=utf-8");
    static TLoopbackResponse WithStatus(int status, std::string body);
    static TLoopbackResponse Redirect(std::string location, int status = 302);
    // The headers of an Ok answer with `body`, then the connection closes
    // before any byte of the body.
    static TLoopbackResponse ClosedAfterHeaders(std::string body);
};

class TLoopbackHttpServer {
public:
    using THandler = std::function<TLoopbackResponse(const TLoopbackRequest&)>;

    TLoopbackHttpServer();
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT"; also the value for http_proxy.
    std::string BaseUrl() const;
    // BaseUrl() + target, target starting with '/'.
    std::string Url(std::string_view target) const;

    // Scripted answers. A key is a path ("/p": any query), a path with its
    // query ("/p?a=1": exactly that, preferred over the path alone), or an
    // absolute address ("http://host/p", "http://host:8080/p?a=1") matched
    // only by requests through the proxy mode; host names ignore ASCII case.
    // A later call for the same key replaces the earlier one.
    void On(const std::string& key, TLoopbackResponse response);
    void OnRequest(const std::string& key, THandler handler);
    // Answer for requests no key matches; by default 404 "Not Found".
    void SetFallback(THandler handler);
    void Redirect(const std::string& from, const std::string& location, int status = 302);
    // from -> to -> from -> ...
    void RedirectLoop(const std::string& from, const std::string& to);

    // Off (default): every answer ends with "Connection: close".
    void SetKeepAlive(bool on);

    // Gates: a request that a gated key matches (keys as for On) is recorded
    // and then held, unanswered, until the gate is opened or the server
    // stops. Lets a test act while a client sits in the middle of a download.
    void Gate(const std::string& key);
    // Lets the held requests of that key and every later one through.
    void OpenGate(const std::string& key);
    // Requests held at that gate right now.
    std::size_t HeldAtGate(const std::string& key) const;
    // True as soon as at least count requests are held there, False after timeoutMs.
    bool WaitForHeld(const std::string& key, std::size_t count, int timeoutMs) const;

    // Every complete request so far, in arrival order.
    std::vector<TLoopbackRequest> Requests() const;
    // Those that asked for `address` ("http://host/path") through the proxy mode.
    std::vector<TLoopbackRequest> RequestsTo(const std::string& address) const;
    std::size_t RequestCount() const;
    void ClearRequests();
    // True as soon as at least count requests have arrived, False after timeoutMs.
    bool WaitForRequests(std::size_t count, int timeoutMs) const;

private:
    struct TConnection {
        std::thread Thread;
        std::atomic<bool> Finished {false};
    };

    void AcceptLoop();
    void Serve(int fd, TConnection* self);
    TLoopbackResponse Answer(const TLoopbackRequest& request);
    // Route keys a request may match, the preferred first.
    static std::vector<std::string> KeysOf(const TLoopbackRequest& request);
    // Holds the request while a gate matches it; False when the server stops.
    bool PassGate(const TLoopbackRequest& request);
    // Waits ms or until the server stops; False when stopping.
    bool Pause(int ms);
    bool Stopping() const { return stopping_.load(); }

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_ {false};
    std::atomic<bool> keepAlive_ {false};

    std::mutex routesLock_;
    std::map<std::string, THandler> routes_;
    THandler fallback_;

    mutable std::mutex recordLock_;
    mutable std::condition_variable recorded_;
    std::vector<TLoopbackRequest> requests_;

    mutable std::mutex gateLock_;
    mutable std::condition_variable gateChanged_;
    std::map<std::string, std::size_t> gates_;  // gated key -> requests held there

    std::mutex connLock_;
    std::condition_variable stopSignal_;
    std::list<std::unique_ptr<TConnection>> connections_;
    std::set<int> openFds_;
};
