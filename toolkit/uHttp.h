#pragma once
// Page download, the user's default browser and host lookup.
//
// Downloads are plain synchronous GET requests over http or https that
// present themselves as a desktop web browser. Every call owns its own
// connection state, so calls run in parallel from any number of threads.
//
// What a download returns:
//   - the body of whatever response arrives, whatever its status (an error
//     page comes back like any other page); redirects are followed, at most
//     HttpMaxRedirects of them;
//   - the body is read in fixed HttpReadBlockBytes blocks of the stream, and
//     each block is kept up to its first zero byte: a zero byte drops the rest
//     of its block, and the next block follows right after the text before it;
//   - '' when no byte of the body arrived: bad or non-http(s) URL, refused
//     connection, connect time-out, unresolvable host, too many redirects, or
//     a receive time-out before the body began;
//   - what was read so far when the transfer breaks off after the body began
//     (receive time-out, connection closed early, read error): the caller
//     cannot tell such a page from a complete one;
//   - at most HttpMaxBodyBytes of the stream; a longer body is cut there.
//
// The receive time-out is the longest silence allowed between two received
// bytes (and between sending the request and the first byte of the answer);
// a slow but steady page is never cut. Connecting has its own time-out.
// Proxies come from the environment (http_proxy, https_proxy, no_proxy).
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* HttpUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 6.0; en-US; rv:1.9.1.7) Gecko/20091221 "
    "Firefox/3.5.7 (.NET CLR 3.5.30729)";
inline constexpr int HttpDefaultReceiveTimeoutMs = 10000;
inline constexpr int HttpConnectTimeoutMs = 15000;
inline constexpr long HttpMaxRedirects = 5;
inline constexpr std::size_t HttpReadBlockBytes = 1025;
inline constexpr std::size_t HttpMaxBodyBytes = 32u * 1024u * 1024u;

// Sets up the download library and ignores SIGPIPE (a peer closing during a
// write must not end the program). Call once in main before any thread
// starts; the downloads call it too, for programs that forgot.
void InitHttp();

// True for "http://" and "https://" addresses (scheme in any case): the only
// ones the downloads fetch.
bool IsWebUrl(std::string_view url);

std::string HttpGet(const std::string& url);
// receiveTimeoutMs <= 0 means HttpDefaultReceiveTimeoutMs: a download never
// waits without limit.
std::string HttpGetTimeout(const std::string& url, int receiveTimeoutMs);
// The same, telling also the HTTP status of the last response (0 when none
// arrived), for callers that must not take an error page for a result page,
// and, through `complete`, whether the whole body arrived.
std::string HttpGetStatus(const std::string& url, int receiveTimeoutMs, long& status, bool* complete = nullptr);

// The URL as it goes on the wire: blanks, control bytes and bytes >= 0x80
// after the host part are percent-encoded; everything else, '%' '&' '?' '#'
// '+' '=' included, stays as written.
std::string EncodeUrlForWire(const std::string& url);

// Opens a web address with the desktop's opener (xdg-open, looked up on
// PATH; empty PATH entries are skipped). The address goes over as one
// argument, no shell involved, in a detached process that leaves no zombie.
// Only web addresses are opened: "http://" and "https://" URLs as they are
// (wire-encoded as above), text without a scheme as "http://" + text (a bare
// domain such as "example.com"); another scheme, or text that starts with
// something other than a letter or digit ("-", "/", ...), is refused.
// True when the opener was started; False when refused, when there is no
// opener on PATH, or when the launch could not begin.
bool OpenInDefaultBrowser(const std::string& url);

// Dotted IPv4 address of a host name (trimmed), or a dotted address as it is;
// '' when empty or unresolvable. Names under the reserved ".invalid" domain
// never resolve and are answered without asking any name server.
std::string ResolveHostAddress(const std::string& host);
