#include "LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reading a head or a line gives up once more than 1 MiB is buffered without its terminator.
constexpr std::size_t MaxHeadBytes = 1024 * 1024;

// Folds only A to Z; every other byte, including non-ASCII, passes through unchanged.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

std::string LowerText(std::string s)
{
    for (char& c : s)
        c = LowerAscii(c);
    return s;
}

// Trims only spaces and tabs, not CR or LF.
std::string TrimBlanks(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// Any status not listed gets the generic phrase "Status".
const char* ReasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// "host[:port]" in the form route keys use: lower case, default port dropped.
std::string CanonicalHost(std::string_view authority)
{
    std::string host = LowerText(std::string(authority));
    if (host.size() > 3 && host.compare(host.size() - 3, 3, ":80") == 0)
        host.resize(host.size() - 3);
    return host;
}

std::string CanonicalKey(const std::string& key)
{
    if (!StartsWithNoCase(key, "http://"))
        return key;
    const std::size_t start = 7;
    std::size_t end = key.find_first_of("/?", start);
    if (end == std::string::npos)
        end = key.size();
    std::string rest = key.substr(end);
    if (rest.empty() || rest[0] == '?')
        rest.insert(0, "/");
    return "http://" + CanonicalHost(std::string_view(key).substr(start, end - start)) + rest;
}

// Loops until every byte is sent, retrying after EINTR. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE.
bool SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& s)
{
    return SendAll(fd, s.data(), s.size());
}

// Buffered reading of one connection.
class TInput {
public:
    // The buffer keeps bytes read past the current item, so the next request on a kept-alive
    // connection starts from them.
    explicit TInput(int fd) : fd_(fd) {}

    // Appends one recv of up to 64 KiB. Returns false on end of stream or on an error other than
    // EINTR.
    bool Fill()
    {
        char tmp[64 * 1024];
        ssize_t n;
        do {
            n = ::recv(fd_, tmp, sizeof tmp, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        buf_.append(tmp, static_cast<std::size_t>(n));
        return true;
    }

    // The request head up to and without the blank line.
    bool ReadHead(std::string& head)
    {
        std::size_t end;
        while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
            if (buf_.size() > MaxHeadBytes || !Fill())
                return false;
        }
        head = buf_.substr(0, end);
        // Drops the four terminator bytes, leaving any body bytes at the front of the buffer.
        buf_.erase(0, end + 4);
        return true;
    }

    // Reads one CRLF-terminated line without the CRLF, under the same size limit as the head.
    bool ReadLine(std::string& line)
    {
        std::size_t end;
        while ((end = buf_.find("\r\n")) == std::string::npos) {
            if (buf_.size() > MaxHeadBytes || !Fill())
                return false;
        }
        line = buf_.substr(0, end);
        buf_.erase(0, end + 2);
        return true;
    }

    // Appends to out instead of replacing it, so chunk bodies accumulate into one request body.
    bool ReadExact(std::size_t size, std::string& out)
    {
        while (buf_.size() < size)
            if (!Fill())
                return false;
        out.append(buf_, 0, size);
        buf_.erase(0, size);
        return true;
    }

private:
    int fd_;
    std::string buf_;
};

// Each chunk is a hex size line followed by that many bytes and a CRLF, which is read and
// discarded. strtoull stops at any ';' extension. A size line with no hex digit fails the read,
// and size 0 ends the data. Trailer fields are read and ignored.
bool ReadChunkedBody(TInput& in, std::string& body)
{
    for (;;) {
        std::string line;
        if (!in.ReadLine(line))
            return false;
        char* end = nullptr;
        const unsigned long long size = std::strtoull(line.c_str(), &end, 16);
        if (end == line.c_str())
            return false;
        if (size == 0)
            break;
        if (!in.ReadExact(static_cast<std::size_t>(size), body) || !in.ReadLine(line))
            return false;
    }
    // Trailer fields up to the blank line.
    for (;;) {
        std::string line;
        if (!in.ReadLine(line))
            return false;
        if (line.empty())
            return true;
    }
}

// Splits the request line at its first and last space, so a target containing blanks stays whole.
// Header lines without a colon are skipped. An absolute target or a CONNECT marks the request as
// proxied and supplies the host; otherwise the host comes from the Host header.
bool ParseHead(const std::string& head, TLoopbackRequest& req)
{
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto sp1 = first.find(' ');
    const auto sp2 = first.rfind(' ');
    // A single space makes the first and last space the same, which leaves no version, so the line
    // is refused.
    if (sp1 == std::string::npos || sp2 == sp1)
        return false;
    req.Method = first.substr(0, sp1);
    req.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    req.Version = first.substr(sp2 + 1);

    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        // The last header line has no CRLF because the head excludes the blank line.
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        req.Headers.emplace_back(TrimBlanks(std::string_view(line).substr(0, colon)),
                                 TrimBlanks(std::string_view(line).substr(colon + 1)));
    }

    std::string pathAndQuery = req.Target;
    if (StartsWithNoCase(req.Target, "http://") || StartsWithNoCase(req.Target, "https://")) {
        req.Proxied = true;
        const std::size_t start = req.Target.find("://") + 3;
        std::size_t end = req.Target.find_first_of("/?", start);
        if (end == std::string::npos)
            end = req.Target.size();
        req.Host = req.Target.substr(start, end - start);
        pathAndQuery = req.Target.substr(end);
    } else if (SameText(req.Method, "CONNECT")) {
        req.Proxied = true;
        req.Host = req.Target;
        pathAndQuery.clear();
    } else {
        req.Host = req.Header("Host");
    }
    const auto q = pathAndQuery.find('?');
    req.Path = pathAndQuery.substr(0, q);
    if (q != std::string::npos)
        req.Query = pathAndQuery.substr(q + 1);
    if (req.Path.empty() && !SameText(req.Method, "CONNECT"))
        req.Path = "/";
    return true;
}

} // namespace

// Returns the first header whose name matches case-insensitively, or empty when there is none. Use
// HasHeader to tell an absent header from an empty one.
std::string TLoopbackRequest::Header(std::string_view name) const
{
    for (const auto& [n, v] : Headers)
        if (SameText(n, name))
            return v;
    return {};
}

bool TLoopbackRequest::HasHeader(std::string_view name) const
{
    for (const auto& h : Headers)
        if (SameText(h.first, name))
            return true;
    return false;
}

TLoopbackResponse TLoopbackResponse::Ok(std::string body, std::string contentType)
{
    TLoopbackResponse r;
    r.Body = std::move(body);
    r.Headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

TLoopbackResponse TLoopbackResponse::WithStatus(int status, std::string body)
{
    TLoopbackResponse r;
    r.Status = status;
    r.Body = std::move(body);
    return r;
}

// CloseAtByte 0 sends the full head and then closes before any body byte. It also turns off
// keep-alive for that response.
TLoopbackResponse TLoopbackResponse::ClosedAfterHeaders(std::string body)
{
    TLoopbackResponse r = Ok(std::move(body));
    r.CloseAtByte = 0;
    return r;
}

TLoopbackResponse TLoopbackResponse::Redirect(std::string location, int status)
{
    TLoopbackResponse r;
    r.Status = status;
    r.Headers.emplace_back("Location", std::move(location));
    r.Body = "Moved";
    return r;
}

// Binding port 0 lets the kernel choose a port, which getsockname then reads back. The accept
// thread starts last, after port_ is set.
TLoopbackHttpServer::TLoopbackHttpServer()
{
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback server: pipe failed");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("loopback server: socket failed");
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 256) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        ::close(wakePipe_[0]);
        ::close(wakePipe_[1]);
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// The order matters. The flag and the pipe write end the accept loop, and joining it first means
// no new connection is added while connections_ is joined below.
TLoopbackHttpServer::~TLoopbackHttpServer()
{
    stopping_ = true;
    const char wake = 'x';
    (void)!::write(wakePipe_[1], &wake, 1);
    acceptThread_.join();
    {
        // Wakes connections inside a silence, a recv or a blocked send.
        std::lock_guard<std::mutex> hold(connLock_);
        // Taking connLock_ after setting the flag means a Pause waiter either is already waiting
        // or will see the flag, so the notify below is not lost.
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    stopSignal_.notify_all();
    {
        // Locking and unlocking gateLock_ does the same for PassGate waiters before gateChanged_
        // is notified.
        std::lock_guard<std::mutex> hold(gateLock_);
    }
    gateChanged_.notify_all();
    // Joins every connection thread, including finished ones the accept loop has not reaped yet.
    for (auto& c : connections_)
        c->Thread.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string TLoopbackHttpServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

// The target is appended as is, so it must start with "/".
std::string TLoopbackHttpServer::Url(std::string_view target) const
{
    return BaseUrl() + std::string(target);
}

// Every matching request receives a copy of the same fixed response.
void TLoopbackHttpServer::On(const std::string& key, TLoopbackResponse response)
{
    OnRequest(key, [response = std::move(response)](const TLoopbackRequest&) { return response; });
}

// A key registered again replaces the earlier handler for the same canonical key.
void TLoopbackHttpServer::OnRequest(const std::string& key, THandler handler)
{
    std::lock_guard<std::mutex> hold(routesLock_);
    routes_[CanonicalKey(key)] = std::move(handler);
}

void TLoopbackHttpServer::SetFallback(THandler handler)
{
    std::lock_guard<std::mutex> hold(routesLock_);
    fallback_ = std::move(handler);
}

void TLoopbackHttpServer::Redirect(const std::string& from, const std::string& location, int status)
{
    On(from, TLoopbackResponse::Redirect(location, status));
}

// Two routes that redirect to each other, for testing redirect limits.
void TLoopbackHttpServer::RedirectLoop(const std::string& from, const std::string& to)
{
    Redirect(from, to);
    Redirect(to, from);
}

void TLoopbackHttpServer::SetKeepAlive(bool on)
{
    keepAlive_ = on;
}

std::vector<TLoopbackRequest> TLoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> hold(recordLock_);
    return requests_;
}

std::vector<TLoopbackRequest> TLoopbackHttpServer::RequestsTo(const std::string& address) const
{
    std::vector<TLoopbackRequest> out;
    for (const auto& r : Requests())
        if (r.Proxied && "http://" + r.Host + r.Path == address)
            out.push_back(r);
    return out;
}

std::size_t TLoopbackHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> hold(recordLock_);
    return requests_.size();
}

void TLoopbackHttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> hold(recordLock_);
    requests_.clear();
}

// Returns true once count requests have been recorded, or false when the timeout passes first.
// Serve notifies recorded_ after each record.
bool TLoopbackHttpServer::WaitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(recordLock_);
    return recorded_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

// Returns false when the server is stopping or starts stopping during the wait. A non-positive ms
// does not wait at all.
bool TLoopbackHttpServer::Pause(int ms)
{
    if (ms <= 0)
        return !Stopping();
    std::unique_lock<std::mutex> hold(connLock_);
    return !stopSignal_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return Stopping(); });
}

// Blocks on the listener and the wake pipe together. Any poll error other than EINTR ends the
// loop, and the stopping flag is checked after every wake.
void TLoopbackHttpServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (Stopping())
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // A failed accept is skipped and the loop polls again.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Turning off Nagle's delay makes small scripted pieces leave at once instead of being
        // coalesced.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        std::lock_guard<std::mutex> hold(connLock_);
        // Finished connections are joined here, so a long test does not
        // collect thousands of ended threads.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->Finished) {
                (*it)->Thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        // The fd is registered under connLock_ before its thread starts, so the destructor can
        // always shut it down.
        openFds_.insert(fd);
        auto conn = std::make_unique<TConnection>();
        // The raw pointer stays valid because an entry is erased only after its Finished flag is
        // seen and its thread is joined.
        TConnection* self = conn.get();
        conn->Thread = std::thread([this, fd, self] { Serve(fd, self); });
        connections_.push_back(std::move(conn));
    }
}

// emplace leaves an existing gate and its held count untouched.
void TLoopbackHttpServer::Gate(const std::string& key)
{
    std::lock_guard<std::mutex> hold(gateLock_);
    gates_.emplace(CanonicalKey(key), 0);
}

// Erasing the gate is what releases its waiters, because PassGate waits for the gate to leave the
// map.
void TLoopbackHttpServer::OpenGate(const std::string& key)
{
    {
        std::lock_guard<std::mutex> hold(gateLock_);
        gates_.erase(CanonicalKey(key));
    }
    gateChanged_.notify_all();
}

// Returns 0 both for an unknown gate and for one that has been opened.
std::size_t TLoopbackHttpServer::HeldAtGate(const std::string& key) const
{
    std::lock_guard<std::mutex> hold(gateLock_);
    auto it = gates_.find(CanonicalKey(key));
    return it == gates_.end() ? 0 : it->second;
}

// Woken by PassGate each time it counts a held request.
bool TLoopbackHttpServer::WaitForHeld(const std::string& key, std::size_t count, int timeoutMs) const
{
    const std::string gate = CanonicalKey(key);
    std::unique_lock<std::mutex> hold(gateLock_);
    return gateChanged_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        auto it = gates_.find(gate);
        return it != gates_.end() && it->second >= count;
    });
}

// Uses the first of the request's keys that has a gate, so a path-and-query gate wins over a
// bare-path gate. The held count is raised for WaitForHeld, and the request then waits until the
// gate is erased or the server stops. A false return makes Serve drop the connection without an
// answer.
bool TLoopbackHttpServer::PassGate(const TLoopbackRequest& request)
{
    const std::vector<std::string> keys = KeysOf(request);
    std::unique_lock<std::mutex> hold(gateLock_);
    std::string gate;
    for (const auto& key : keys)
        if (gates_.count(key)) {
            gate = key;
            break;
        }
    if (gate.empty())
        return !Stopping();
    ++gates_[gate];
    gateChanged_.notify_all();
    gateChanged_.wait(hold, [&] { return Stopping() || !gates_.count(gate); });
    // An opened gate is gone from the map; a stopping server leaves it there.
    if (auto it = gates_.find(gate); it != gates_.end() && it->second > 0)
        --it->second;
    return !Stopping();
}

std::vector<std::string> TLoopbackHttpServer::KeysOf(const TLoopbackRequest& request)
{
    std::vector<std::string> keys;
    const std::string base = request.Proxied ? "http://" + CanonicalHost(request.Host) : std::string();
    if (!request.Query.empty())
        keys.push_back(base + request.Path + "?" + request.Query);
    keys.push_back(base + request.Path);
    return keys;
}

// The handler is copied under the lock and called after it is released. A handler that registers
// routes therefore does not block on the same mutex.
TLoopbackResponse TLoopbackHttpServer::Answer(const TLoopbackRequest& request)
{
    const std::vector<std::string> keys = KeysOf(request);

    THandler handler;
    {
        std::lock_guard<std::mutex> hold(routesLock_);
        for (const auto& key : keys) {
            auto it = routes_.find(key);
            if (it != routes_.end()) {
                handler = it->second;
                break;
            }
        }
        if (!handler)
            handler = fallback_;
    }
    if (!handler)
        return TLoopbackResponse::WithStatus(404, "Not Found");
    return handler(request);
}

// Serves requests one after another on one connection until a read fails, the server stops, an
// answer closes the connection, or keep-alive ends.
void TLoopbackHttpServer::Serve(int fd, TConnection* self)
{
    TInput in(fd);
    for (;;) {
        std::string head;
        if (Stopping() || !in.ReadHead(head))
            break;
        TLoopbackRequest req;
        if (!ParseHead(head, req)) {
            // A head that cannot be parsed gets an empty 400 answer and closes the connection.
            SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        }
        // The interim 100 answer is sent before reading the body, for clients that wait for it.
        if (SameText(req.Header("Expect"), "100-continue") && !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            break;
        bool bodyOk = true;
        if (SameText(req.Header("Transfer-Encoding"), "chunked")) {
            bodyOk = ReadChunkedBody(in, req.Body);
        } else if (req.HasHeader("Content-Length")) {
            // Content-Length text that is not a number parses as 0, which is read as an empty
            // body.
            const unsigned long long size = std::strtoull(req.Header("Content-Length").c_str(), nullptr, 10);
            bodyOk = in.ReadExact(static_cast<std::size_t>(size), req.Body);
        }
        if (!bodyOk)
            break;
        {
            std::lock_guard<std::mutex> hold(recordLock_);
            // The request is recorded before the gate, so WaitForRequests also sees requests that
            // are held.
            requests_.push_back(req);
        }
        recorded_.notify_all();
        if (!PassGate(req))
            break;

        const TLoopbackResponse resp = Answer(req);
        // The connection is kept only for HTTP/1.1 with keep-alive on, no "Connection: close" from
        // the client, and a response that does not end by closing.
        const bool keep = keepAlive_ && req.Version == "HTTP/1.1" && !SameText(req.Header("Connection"), "close")
            && !resp.CloseDelimited && resp.CloseAtByte == TLoopbackResponse::Never;

        // DelayMs passes before any byte of the response is sent.
        if (!Pause(resp.DelayMs))
            break;
        const std::string& body = resp.Body;
        std::string out = "HTTP/1.1 " + std::to_string(resp.Status) + " "
            + (resp.Reason.empty() ? std::string(ReasonPhrase(resp.Status)) : resp.Reason) + "\r\n";
        bool hasType = false, hasLength = false;
        for (const auto& [n, v] : resp.Headers) {
            hasType = hasType || SameText(n, "Content-Type");
            hasLength = hasLength || SameText(n, "Content-Length");
            out += n + ": " + v + "\r\n";
        }
        if (!hasType)
            out += "Content-Type: text/html; charset=utf-8\r\n";
        // A chunked response carries no Content-Length. A close-delimited one carries none either,
        // and its body ends when the connection closes.
        if (resp.Chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else if (!resp.CloseDelimited && !hasLength)
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (!SendAll(fd, out))
            break;
        // HEAD, 1xx, 204 and 304 answers send the head only.
        const bool noBody = SameText(req.Method, "HEAD") || resp.Status / 100 == 1 || resp.Status == 204 || resp.Status == 304;
        if (noBody) {
            if (keep)
                continue;
            break;
        }

        // Sends body[from, to), honouring the scripted stall, early close and
        // pieces: 1 sent, 0 closed early on purpose, -1 failed or stopping.
        bool stalled = false;
        // Positions are offsets into the body. The stall happens at most once per response and is
        // checked before the close, so a stall at the close offset still waits. With PieceBytes
        // set, a send stops at each multiple and pauses PieceIntervalMs before the next, but not
        // after the last byte. For example, a body of 10 with pieces of 4 sends 0..4, pauses,
        // sends 4..8, pauses, then sends 8..10.
        auto sendRange = [&](std::size_t from, std::size_t to) -> int {
            std::size_t pos = from;
            for (;;) {
                if (!stalled && pos == resp.StallAtByte) {
                    stalled = true;
                    if (!Pause(resp.StallMs))
                        return -1;
                }
                if (pos == resp.CloseAtByte)
                    return 0;
                if (pos >= to)
                    return 1;
                std::size_t next = to;
                if (resp.StallAtByte > pos && resp.StallAtByte < next)
                    next = resp.StallAtByte;
                if (resp.CloseAtByte > pos && resp.CloseAtByte < next)
                    next = resp.CloseAtByte;
                if (resp.PieceBytes > 0)
                    next = std::min(next, (pos / resp.PieceBytes + 1) * resp.PieceBytes);
                if (!SendAll(fd, body.data() + pos, next - pos))
                    return -1;
                pos = next;
                if (resp.PieceBytes > 0 && pos % resp.PieceBytes == 0 && pos < body.size() && !Pause(resp.PieceIntervalMs))
                    return -1;
            }
        };

        int sent;
        if (resp.Chunked) {
            sent = 1;
            // ChunkBytes 0 makes the whole body one chunk. An empty body sends no data chunk, only
            // the terminating one.
            const std::size_t chunk = resp.ChunkBytes > 0 ? resp.ChunkBytes : body.size();
            for (std::size_t a = 0; a < body.size() && sent == 1; a += chunk) {
                const std::size_t b = std::min(body.size(), a + chunk);
                char size[32];
                // The chunk size line is written in hex, as chunked encoding requires.
                std::snprintf(size, sizeof size, "%zx\r\n", b - a);
                if (!SendAll(fd, size, std::strlen(size))) {
                    sent = -1;
                    break;
                }
                sent = sendRange(a, b);
                if (sent == 1 && !SendAll(fd, "\r\n", 2))
                    sent = -1;
            }
            // This empty range lets a stall or close scripted at the body's end take effect before
            // the final zero-size chunk.
            if (sent == 1)
                sent = sendRange(body.size(), body.size());
            if (sent == 1 && !SendAll(fd, "0\r\n\r\n"))
                sent = -1;
        } else {
            sent = sendRange(0, body.size());
        }
        // The loop stops on a send failure, a scripted early close, stopping, or a response that
        // does not keep the connection.
        if (sent != 1 || !keep)
            break;
    }

    {
        // The fd leaves openFds_ before it is closed, so the destructor never shuts down a
        // descriptor number that has been reused.
        std::lock_guard<std::mutex> hold(connLock_);
        openFds_.erase(fd);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    // Marks the thread as ready to be joined and erased by the accept loop.
    self->Finished = true;
}
