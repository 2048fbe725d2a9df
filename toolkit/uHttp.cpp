#include "uHttp.h"

#include "uSilenceLimit.h"
#include "uStrings.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct TDownload {
    std::string Body;
    std::size_t Received = 0;  // raw body bytes taken from the stream
    std::size_t BlockFill = 0; // bytes of the current block seen so far
    bool BlockCut = false;     // the current block has met its zero byte
    TSilenceClock Clock;
};

size_t OnBody(char* data, size_t, size_t count, void* user)
{
    auto& d = *static_cast<TDownload*>(user);
    d.Clock.Touch();
    const std::size_t take = std::min(count, HttpMaxBodyBytes - d.Received);
    std::size_t pos = 0;
    while (pos < take) {
        const std::size_t seg = std::min(take - pos, HttpReadBlockBytes - d.BlockFill);
        if (!d.BlockCut) {
            const void* zero = std::memchr(data + pos, 0, seg);
            const std::size_t keep = zero ? static_cast<const char*>(zero) - (data + pos) : seg;
            // No exception may cross libcurl's C frames; out of memory ends
            // the transfer with what was read.
            try {
                d.Body.append(data + pos, keep);
            } catch (...) {
                return 0;
            }
            d.BlockCut = zero != nullptr;
        }
        d.BlockFill += seg;
        pos += seg;
        if (d.BlockFill == HttpReadBlockBytes) {
            d.BlockFill = 0;
            d.BlockCut = false;
        }
    }
    d.Received += take;
    // Taking less than offered ends the transfer: the cap is reached.
    return take;
}

size_t OnHeader(char*, size_t, size_t count, void* user)
{
    static_cast<TDownload*>(user)->Clock.Touch();
    return count;
}

struct TEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct TMultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};

} // namespace

bool IsWebUrl(std::string_view url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

void InitHttp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::signal(SIGPIPE, SIG_IGN);
    });
}

std::string EncodeUrlForWire(const std::string& url)
{
    static const char hex[] = "0123456789ABCDEF";
    // The host part is left alone: percent signs there would break it.
    std::size_t start = 0;
    const auto scheme = url.find("://");
    if (scheme != std::string::npos) {
        start = url.find_first_of("/?#", scheme + 3);
        if (start == std::string::npos)
            return url;
    }
    std::string out;
    out.reserve(url.size() + 16);
    out.append(url, 0, start);
    for (std::size_t i = start; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string HttpGet(const std::string& url)
{
    return HttpGetTimeout(url, HttpDefaultReceiveTimeoutMs);
}

std::string HttpGetTimeout(const std::string& url, int receiveTimeoutMs)
{
    long status = 0;
    return HttpGetStatus(url, receiveTimeoutMs, status);
}

std::string HttpGetStatus(const std::string& url, int receiveTimeoutMs, long& status, bool* complete)
{
    status = 0;
    if (complete)
        *complete = false;
    InitHttp();
    // Checked here as well as by the protocol list: libcurl would guess a
    // scheme for text that has none.
    if (!IsWebUrl(url))
        return {};
    const auto receiveTimeout = std::chrono::milliseconds(receiveTimeoutMs > 0 ? receiveTimeoutMs : HttpDefaultReceiveTimeoutMs);
    const std::string wireUrl = EncodeUrlForWire(url);

    std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return {};
    TDownload d;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, wireUrl.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, HttpUserAgent);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, HttpMaxRedirects);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(HttpConnectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &d);
    AttachSilenceClock(h, d.Clock);
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        return {};

    CURLcode result = CURLE_OK;
    // A silent server or a failure of the driving keeps what arrived.
    const TDriveResult driven = DriveTransfer(multi.get(), d.Clock, receiveTimeout, result);
    curl_multi_remove_handle(multi.get(), h);
    if (result == CURLE_TOO_MANY_REDIRECTS)
        return {};
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (complete)
        *complete = driven == TDriveResult::Done && result == CURLE_OK;
    return std::move(d.Body);
}

namespace {

std::string FindOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs;
    if (path) {
        dirs = path;
    } else {
        const size_t n = confstr(_CS_PATH, nullptr, 0);
        if (n > 0) {
            std::vector<char> buf(n);
            confstr(_CS_PATH, buf.data(), n);
            dirs = buf.data();
        }
    }
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
        std::size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty entry means the current folder; a program found there
        // would be whatever happens to lie in it.
        if (end > pos) {
            std::string candidate = dirs.substr(pos, end - pos) + "/" + program;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        pos = end + 1;
    }
    return {};
}

// The address handed to the opener, or '' when it is not a web address.
std::string BrowserArgument(const std::string& url)
{
    const std::string text = Trim(url);
    if (text.empty())
        return {};
    if (IsWebUrl(text))
        return EncodeUrlForWire(text);
    if (text.find("://") != std::string::npos)
        return {};
    const auto first = static_cast<unsigned char>(text[0]);
    if (!(std::isalnum(first) && first < 0x80))
        return {};
    return EncodeUrlForWire("http://" + text);
}

} // namespace

bool OpenInDefaultBrowser(const std::string& url)
{
    const std::string argument = BrowserArgument(url);
    if (argument.empty())
        return false;
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return false;

    // Everything the children need is prepared before forking: after fork
    // in a threaded program only async-signal-safe calls are allowed.
    std::string arg0 = "xdg-open";
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    sigset_t noSignals;
    sigemptyset(&noSignals);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;

    const pid_t middle = ::fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        // The middle process exits at once, so the opener is adopted by init
        // and never becomes our zombie.
        const pid_t child = ::_Fork();
        if (child != 0)
            ::_exit(child < 0 ? 1 : 0);
        ::setsid();
        // Dispositions we ignore (SIGPIPE) and blocked signals would carry
        // over into the opener and the browser it starts.
        for (int s = 1; s < NSIG; ++s)
            ::sigaction(s, &byDefault, nullptr);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        ::close_range(3, ~0U, 0);
        ::execve(opener.c_str(), argv, environ);
        ::_exit(127);
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(middle, &status, 0);
    } while (r < 0 && errno == EINTR);
    // ECHILD: children are reaped automatically (SIGCHLD ignored); the
    // middle process could not report, so assume it forked.
    if (r < 0)
        return errno == ECHILD;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ResolveHostAddress(const std::string& host)
{
    std::string name = Trim(host);
    if (name.empty())
        return {};
    std::string lower = LowerCaseAscii(name);
    while (!lower.empty() && lower.back() == '.')
        lower.pop_back();
    if (lower == "invalid" || (lower.size() > 8 && lower.compare(lower.size() - 8, 8, ".invalid") == 0))
        return {};

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    std::string result;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            result = text;
        break;
    }
    ::freeaddrinfo(found);
    return result;
}
