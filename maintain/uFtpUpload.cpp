/*
 * Uploads a local folder tree over FTP through libcurl, using one easy handle driven by a private
 * multi handle. Perform runs each request in its own polling loop: the header and progress
 * callbacks update the last server reply and the idle clock, which the loop checks against
 * IdleTimeoutMs. Fail turns a result code into a user message and drops the connection unless the
 * server merely refused a command. The remote folder is kept as a segment list in path_, and every
 * request URL is built from the login folder, so moving up needs no server call. TUploader walks
 * the local tree, entering or creating remote folders and storing regular files that lie inside
 * the root. UploadLinkPages runs the whole sequence and disconnects on every way out.
 */
#include "uFtpUpload.h"

#include "uHelper.h"
#include "uHttp.h"  // InitHttp: the library's global set-up
#include "uStrings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// curl_multi_poll waits at most this long, so OnWork and the idle check run about every 50 ms even
// when the server is silent.
constexpr int PollMs = 50;

// Uses a steady clock, so a change of the wall clock can neither trigger nor postpone the idle
// timeout.
long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The host goes straight into a URL. Spaces, control bytes, non-ASCII bytes and URL delimiters are
// rejected, so "user@host" fails on '@'. ':' is allowed for IPv6 addresses.
bool HostCharsOk(const std::string& host)
{
    for (unsigned char c : host)
        if (c <= ' ' || c >= 0x7f || std::strchr("/\\@?#[]%\"'<>^`{|}", c))
            return false;
    return true;
}

// The bytes of one name go into a command line: a control character would
// end the command early or start another one.
bool HasControlChar(const std::string& name)
{
    for (unsigned char c : name)
        if (c < ' ' || c == 0x7f)
            return true;
    return false;
}

// The name on one line of the log or a message: control characters as escapes.
std::string VisibleName(const std::string& name)
{
    // For example, "a\nb" becomes the six characters a\nb, and byte 0x1B becomes \x1B.
    std::string shown;
    for (unsigned char c : name) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c < ' ' || c == 0x7f)
            shown += Format("\\x%02X", c);
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

// Shared by CheckName and the upload log, so the error message and the skip notice give the same
// reason.
const char* const ControlCharReason = " holds a line break or another control character, which cannot be sent over FTP";

// Runs before a name reaches an FTP command or a URL.
void CheckName(const std::string& name)
{
    if (HasControlChar(name))
        throw EFtpError("The name \"" + VisibleName(name) + "\"" + ControlCharReason + ".");
}

// Percent-encodes one path segment, so a '/', '?' or space in a name stays inside that segment:
// "my dir" becomes "my%20dir".
std::string Escaped(CURL* curl, const std::string& segment)
{
    char* escaped = curl_easy_escape(curl, segment.data(), static_cast<int>(segment.size()));
    if (!escaped)
        throw EFtpError("Out of memory.");
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// Splits on LF, strips one trailing CR and drops empty lines. A last line without a newline is
// kept, so "a\r\n\r\nb" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// The name must be the whole line or be preceded by a space. "drwxr-xr-x 2 u g 4096 docs" matches
// "docs", but a line ending in "mydocs" does not, because 'y' precedes "docs".
bool EndsWithName(const std::string& line, const std::string& name)
{
    if (line == name)
        return true;
    return line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
           line[line.size() - name.size() - 1] == ' ';
}

bool LongLineIsFolder(const std::string& line)
{
    // A leading 'd' catches Unix-style listings, and "<DIR>" catches DOS-style ones.
    return (!line.empty() && line[0] == 'd') || line.find("<DIR>") != std::string::npos;
}

// Failures after which the connection cannot be trusted any more.
bool ConnectionLost(int code)
{
    // List uses this to decide between throwing and returning an empty listing.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_LOGIN_DENIED:
    case CURLE_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}

// Non-blocking open: a FIFO slipped in place of the file must not hang us.
// -1 with errno set when it fails.
int OpenLocalFile(const std::string& localFile)
{
    return ::open(localFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

[[noreturn]] void CannotRead(const std::string& localFile, int error)
{
    throw EFtpError("Cannot read the local file \"" + localFile + "\": " + std::strerror(error));
}

// Closes the descriptor at the end of scope, including when CannotRead or Put throws. A failed
// open (-1) is left alone.
struct TFdCloser {
    int fd;
    ~TFdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

// Trims the text and defaults the port to FtpDefaultPort. "[addr]:port" is read as bracketed IPv6,
// and exactly one ':' splits host from port. More colons without brackets are taken as a bare IPv6
// host on the default port. So "h:2121" gives h and 2121, "[::1]:21" gives ::1 and 21, and "::1"
// gives ::1 and the default port.
bool ParseFtpServer(const std::string& text, std::string& host, int& port, std::string& error)
{
    const std::string server = Trim(text);
    // Starts from the whole text, so a server without any port part keeps it unchanged as the
    // host.
    host = server;
    port = FtpDefaultPort;
    const std::string notHost = "The FTP server \"" + server + "\" is not a host name";
    if (server.size() >= 6 && LowerCaseAscii(server.substr(0, 6)) == "ftp://") {
        error = notHost + "; please enter it without \"ftp://\".";
        return false;
    }
    bool hasPort = false;
    std::string portText;
    if (!server.empty() && server[0] == '[') {
        const size_t close = server.find(']');
        if (close == std::string::npos) {
            error = notHost + ".";
            return false;
        }
        // "[]" leaves an empty host, which the empty-host check below reports.
        host = server.substr(1, close - 1);
        const std::string rest = server.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                error = notHost + ".";
                return false;
            }
            hasPort = true;
            portText = rest.substr(1);
        }
    } else if (std::count(server.begin(), server.end(), ':') == 1) {
        const size_t colon = server.find(':');
        host = server.substr(0, colon);
        hasPort = true;
        portText = server.substr(colon + 1);
    }
    if (host.empty()) {
        error = "Please enter the FTP server's host name on the Settings page.";
        return false;
    }
    if (!HostCharsOk(host)) {
        error = notHost + ".";
        return false;
    }
    // The port is parsed only when a port part was given; otherwise it stays FtpDefaultPort.
    if (hasPort && !PortNumber(portText, port)) {
        error = "The port \"" + portText + "\" of the FTP server \"" + server + "\" is not a number from 1 to 65535.";
        return false;
    }
    return true;
}

// Example: "/www\\./links/" gives {"www", "links"}. Empty and "." segments are dropped, while ".."
// is kept as a segment.
std::vector<std::string> RemoteFolderSegments(const std::string& remoteFolder)
{
    std::vector<std::string> segments;
    std::string current;
    auto flush = [&] {
        if (!current.empty() && current != ".")
            segments.push_back(current);
        current.clear();
    };
    for (char c : remoteFolder) {
        if (c == '/' || c == '\\')
            flush();
        else
            current += c;
    }
    flush();
    return segments;
}

std::vector<std::string> SubFolderNames(const std::vector<std::string>& longList,
                                        const std::vector<std::string>& names)
{
    std::vector<std::string> folders;
    auto keep = [&](const std::string& name, const std::string* line) {
        if (name == "." || name == "..")
            return;
        // A name whose long line is unknown may be a folder; entering it
        // decides.
        if (!line || line->empty() || LongLineIsFolder(*line))
            folders.push_back(name);
    };
    // When both listings have the same length and each long line ends with its own name, lines are
    // paired by index. Otherwise each name is searched across all long lines, and the first match
    // wins.
    bool paired = longList.size() == names.size();
    for (size_t i = 0; paired && i < names.size(); ++i)
        paired = EndsWithName(longList[i], names[i]);
    if (paired) {
        for (size_t i = 0; i < names.size(); ++i)
            keep(names[i], &longList[i]);
        return folders;
    }
    // The two listings do not line up (a "total" line, links, other
    // formats): find each name's own long line.
    for (const std::string& name : names) {
        const std::string* found = nullptr;
        for (const std::string& line : longList)
            if (EndsWithName(line, name)) {
                found = &line;
                break;
            }
        keep(name, found);
    }
    return folders;
}

// ---- TFtpClient ---------------------------------------------------------------

struct TFtpClient::TTransfer {
    bool nobody = false;
    bool upload = false;
    bool namesOnly = false;
    // The default target of body, so a request without its own buffer writes into this throwaway
    // string.
    std::string sink;                     // what nobody reads
    std::string* body = &sink;            // download into
    int fd = -1;                          // upload from
    // -1 tells libcurl the upload size is unknown; it is set only for uploads.
    long long size = -1;
    // Owned here and freed by the destructor. Perform clears the option afterwards, so the handle
    // never keeps a pointer to a freed list.
    curl_slist* postQuote = nullptr;

    ~TTransfer() { curl_slist_free_all(postQuote); }
};

namespace {
// Returning the full byte count tells libcurl all the data was accepted; any other count would end
// the request with an error.
size_t WriteBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Retries reads interrupted by a signal. Any other read error aborts the transfer, and a return of
// 0 marks the end of the file.
size_t ReadFile(char* buffer, size_t size, size_t count, void* source)
{
    const int fd = *static_cast<int*>(source);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size * count);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return CURL_READFUNC_ABORT;
    }
}
}  // namespace

TFtpClient::TFtpClient()
{
    InitHttp();
}

TFtpClient::~TFtpClient()
{
    Disconnect();
}

// IPv6 hosts are bracketed: host "::1" on port 21 gives "[::1]:21".
std::string TFtpClient::Address() const
{
    const std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    return host + ":" + std::to_string(Port);
}

std::string TFtpClient::FolderUrl(const std::vector<std::string>& path) const
{
    std::string url = (Port == ImplicitTlsPort ? "ftps://" : "ftp://") + Address() + "/";
    for (const std::string& segment : path)
        url += Escaped(static_cast<CURL*>(handle_), segment) + "/";
    return url;
}

void TFtpClient::Status(const std::string& text)
{
    if (OnStatus)
        OnStatus(text);
}

// libcurl passes FTP server response lines here. The last non-empty line is kept for error
// messages, and each line also resets the idle clock.
size_t TFtpClient::Header(char* data, size_t size, size_t count, void* client)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    auto* self = static_cast<TFtpClient*>(client);
    if (!line.empty())
        self->lastReply_ = line;
    self->lastProgressMs_ = NowMs();  // an answer is progress too
    return size * count;
}

// The idle clock is reset only when the combined byte count changes; the timeout itself is
// enforced in Perform. Returning 0 lets the transfer go on.
int TFtpClient::Progress(void* client, long long dlTotal, long long dlNow, long long ulTotal, long long ulNow)
{
    (void)dlTotal;
    (void)ulTotal;
    auto* self = static_cast<TFtpClient*>(client);
    const long long bytes = dlNow + ulNow;
    if (bytes != self->lastBytes_) {
        self->lastBytes_ = bytes;
        self->lastProgressMs_ = NowMs();
    }
    return 0;
}

// Every per-request option is set again each time, because the easy handle is reused and keeps
// options from the previous request.
int TFtpClient::Perform(const std::string& url, TTransfer& t)
{
    CURL* curl = static_cast<CURL*>(handle_);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, t.nobody ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, t.upload ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, t.namesOnly ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, t.postQuote);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.body);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t.fd);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.size));
    lastReply_.clear();
    lastBytes_ = -1;
    lastProgressMs_ = NowMs();
    idleTimedOut_ = false;
    // libcurl needs a buffer of CURL_ERROR_SIZE bytes. After the loop it is cut at the first NUL,
    // so an empty errorText_ means libcurl left no message.
    errorText_.assign(CURL_ERROR_SIZE, '\0');
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_.data());
    // Our own loop rather than curl_easy_perform, which waits up to a second
    // at a time: the caller's window is served every PollMs.
    CURLM* multi = static_cast<CURLM*>(multi_);
    CURLcode code = CURLE_OK;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        code = CURLE_FAILED_INIT;
    // Also when OnWork throws: the request never stays half-way in the driver.
    struct TRemove {
        CURLM* multi;
        CURL* curl;
        ~TRemove() { curl_multi_remove_handle(multi, curl); }
    } remove{multi, curl};
    // If adding the handle failed, the loop is skipped and the failure code is returned.
    for (bool done = code != CURLE_OK; !done;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        if (done || running == 0)
            break;
        // With a limit of 60000 ms and last progress at t, the request is abandoned at the first
        // check after t + 60000. A limit of 0 or less turns the watch off.
        if (IdleTimeoutMs > 0 && NowMs() - lastProgressMs_ > IdleTimeoutMs) {
            // Taking the request away mid-way closes its connection.
            idleTimedOut_ = true;
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (OnWork)
            OnWork();
        curl_multi_poll(multi, nullptr, 0, PollMs, nullptr);
    }
    // Unset before returning: errorText_ has just been shrunk, and the post-quote list is freed
    // when the caller's TTransfer ends.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    errorText_.resize(std::strlen(errorText_.c_str()));
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    return static_cast<int>(code);
}

// The error text from libcurl's buffer is preferred over the generic text for the code. An idle
// timeout is reported as an unanswered server whatever the code. Access denied, a refused quote
// command and a refused upload leave the connection open, because the server only refused that one
// command.
void TFtpClient::Fail(int code, const std::string& what)
{
    const std::string address = Address();
    const std::string reply = lastReply_.empty() ? "" : " The server said: " + lastReply_;
    std::string detail = errorText_.empty() ? curl_easy_strerror(static_cast<CURLcode>(code)) : errorText_;
    std::string message;
    if (idleTimedOut_ || code == CURLE_OPERATION_TIMEDOUT)
        message = "The FTP server " + address + " did not answer in time (" + what + ").";
    else if (code == CURLE_PEER_FAILED_VERIFICATION)
        message = "The certificate of the FTP server " + address + " could not be verified (" + detail + ")." +
                  (loggedIn_ ? "" : " The password was not sent.");
    else if (code == CURLE_LOGIN_DENIED)
        message = "The FTP server " + address + " refused the login of user \"" + Username +
                  "\". Please check the user name and password on the Settings page." + reply;
    else if (code == CURLE_COULDNT_RESOLVE_HOST)
        message = "The FTP server \"" + Host + "\" was not found.";
    else if (code == CURLE_COULDNT_CONNECT)
        message = "Could not connect to the FTP server " + address + ": " + detail;
    else
        message = "FTP error while " + what + " on " + address + ": " + detail + "." + reply;
    // A connection in an unknown state is not used again.
    if (code != CURLE_REMOTE_ACCESS_DENIED && code != CURLE_QUOTE_ERROR && code != CURLE_UPLOAD_FAILED)
        Disconnect();
    throw EFtpError(message);
}

// Always starts from a new handle pair, so after Connect the remote folder is the login folder.
void TFtpClient::Connect()
{
    Disconnect();
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Frees whichever of the two handles was created; libcurl's cleanup calls accept null.
    if (!curl || !multi) {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        throw EFtpError("The FTP client could not be set up.");
    }
    handle_ = curl;
    multi_ = multi;
    path_.clear();
    lastReply_.clear();
    // Stops libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only ftp and ftps URLs are accepted by the handle.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    // AUTH TLS before USER whenever the server offers it, then PROT P for
    // the data connections; the certificate is verified (libcurl's default).
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    if (!CaFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, CaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, Username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
    // Passive mode, libcurl's default: no port of ours to open.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs));
    // The option takes whole seconds, so the milliseconds are rounded up: 1500 becomes 2, and
    // 60000 becomes 60.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((ResponseTimeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    // Progress reporting must be switched on, or the transfer-info callback is never called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    Status("Connecting to " + Address() + ".");
    // A request with no body on the login folder logs in without any transfer; a certificate or
    // login failure surfaces here.
    TTransfer login;
    login.nobody = true;
    const int code = Perform(FolderUrl({}), login);
    if (code != CURLE_OK)
        Fail(code, "connecting");
    loggedIn_ = true;
    Status("Connected.");
}

void TFtpClient::Disconnect()
{
    // Both handles are nulled before cleanup, so Connected() reports false even while the QUIT is
    // being sent.
    if (!handle_)
        return;
    Status("Disconnecting.");
    CURL* curl = static_cast<CURL*>(handle_);
    CURLM* multi = static_cast<CURLM*>(multi_);
    handle_ = nullptr;
    multi_ = nullptr;
    loggedIn_ = false;
    curl_easy_cleanup(curl);
    // The connection lives in the multi handle's cache: QUIT goes out here.
    curl_multi_cleanup(multi);
    path_.clear();
    Status("Disconnected.");
}

// The listing is of the folder named by path_, fetched as one request.
std::vector<std::string> TFtpClient::List(bool namesOnly)
{
    if (!handle_)
        throw EFtpError("Not connected to the FTP server.");
    std::string body;
    TTransfer t;
    t.namesOnly = namesOnly;
    t.body = &body;
    const int code = Perform(FolderUrl(path_), t);
    if (code == CURLE_OK)
        return Lines(body);
    // Any other failure is treated as the server refusing the listing; the connection stays up and
    // an empty list is returned.
    if (ConnectionLost(code) || idleTimedOut_)
        Fail(code, "listing the remote folder");
    return {};  // a listing the server refused; entering the folders decides
}

bool TFtpClient::TryMakeDir(const std::string& name, std::string& error)
{
    if (!handle_)
        throw EFtpError("Not connected to the FTP server.");
    CheckName(name);
    TTransfer t;
    t.nobody = true;
    // Runs after the request has entered the current folder.
    t.postQuote = curl_slist_append(nullptr, ("MKD " + name).c_str());
    const int code = Perform(FolderUrl(path_), t);
    if (code == CURLE_OK)
        return true;
    // Only a refused MKD (a quote error) returns false with the reply; every other failure throws
    // and disconnects. path_ is left unchanged either way.
    if (code != CURLE_QUOTE_ERROR)
        Fail(code, "creating the remote folder \"" + name + "\"");
    error = lastReply_;
    return false;
}

bool TFtpClient::TryChangeDir(const std::string& name, std::string& error)
{
    if (!handle_)
        throw EFtpError("Not connected to the FTP server.");
    CheckName(name);
    std::vector<std::string> target = path_;
    target.push_back(name);
    TTransfer t;
    t.nobody = true;
    // Probing the target folder with a body-less request makes libcurl change into it. path_
    // advances only when that succeeds.
    const int code = Perform(FolderUrl(target), t);
    if (code == CURLE_OK) {
        path_ = std::move(target);
        return true;
    }
    if (code != CURLE_REMOTE_ACCESS_DENIED)
        Fail(code, "entering the remote folder \"" + name + "\"");
    error = lastReply_;
    return false;
}

// Makes no server request; the next URL simply leaves out the last segment. At the login folder it
// does nothing.
void TFtpClient::ChangeDirUp()
{
    if (!path_.empty())
        path_.pop_back();
}

void TFtpClient::Put(int fd, const std::string& localFile, const std::string& name)
{
    if (!handle_)
        throw EFtpError("Not connected to the FTP server.");
    CheckName(name);
    struct stat info {};
    // The check runs on the open descriptor, so the type and size belong to the very file that
    // will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw EFtpError("The local file \"" + localFile + "\" is no regular file.");
    TTransfer t;
    t.upload = true;
    t.fd = fd;
    t.size = static_cast<long long>(info.st_size);
    // The escaped name is appended without a trailing slash, so the URL names a file in the
    // current folder.
    std::string url = FolderUrl(path_) + Escaped(static_cast<CURL*>(handle_), name);
    const int code = Perform(url, t);
    if (code != CURLE_OK)
        Fail(code, "storing the file \"" + name + "\"");
}

// ---- the upload ---------------------------------------------------------------

namespace {

class TUploader {
public:
    TUploader(TFtpClient& ftp, const TFtpLog& log) : ftp_(ftp), log_(log) {}

    // Enters a folder inside the current one: CWD, and MKD when that fails,
    // whatever the listing said; only when both fail does the upload stop.
    void EnterFolder(const std::string& name, const std::vector<std::string>& subFolders)
    {
        CheckName(name);
        bool listed = false;
        // Matching ignores ASCII case, so "WWW" in the listing counts for "www". A listed folder
        // is tried with CWD before any MKD.
        for (const std::string& folder : subFolders)
            listed = listed || SameTextAscii(folder, name);
        std::string makeError, enterError;
        if (listed && ftp_.TryChangeDir(name, enterError))
            return;
        Log("Creating remote folder: " + name);
        // The MKD result does not stop the flow: the folder may exist without appearing in the
        // listing, for example after a refused listing, so CWD is tried again either way.
        const bool made = ftp_.TryMakeDir(name, makeError);
        if (ftp_.TryChangeDir(name, enterError))
            return;
        throw EFtpError("Cannot create or enter the remote folder \"" + name + "\"." +
                        (made ? "" : " Creating it: " + makeError + ".") + " Entering it: " + enterError + ".");
    }

    // Copies the local folder's tree into the current remote folder.
    void UploadTree(const fs::path& folder)
    {
        std::error_code ec;
        // Every link is resolved here, so root_ compares directly with the kernel's paths of
        // opened files.
        const fs::path root = fs::canonical(folder, ec);
        if (ec)
            throw EFtpError("Cannot read the local folder \"" + folder.string() + "\": " + ec.message());
        root_ = root.string();
        UploadDirectory(folder);
    }

    std::vector<std::string> SubFolders()
    {
        // Two listings are taken, long and names-only, because SubFolderNames needs both to tell
        // which names are folders.
        const std::vector<std::string> longList = ftp_.List(false);
        const std::vector<std::string> names = ftp_.List(true);
        return SubFolderNames(longList, names);
    }

    void UploadDirectory(const fs::path& folder)
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            throw EFtpError("Cannot read the local folder \"" + folder.string() + "\": " + ec.message());
        // The remote folder is listed once, when its first sub-folder needs it.
        std::optional<std::vector<std::string>> subFolders;
        // ec is reused by each step and cleared by every successful increment, so only an error
        // from advancing the iterator survives to the check after the loop.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ftp_.OnWork)
                ftp_.OnWork();
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            if (name == "." || name == "..")
                continue;
            if (HasControlChar(name)) {
                Log("--> skipped: " + VisibleName(name) + ControlCharReason);
                continue;
            }
            // This status does not follow links, so a link is seen as a link rather than as its
            // target.
            const fs::file_status own = entry.symlink_status(ec);
            if (ec)
                continue;
            if (fs::is_directory(own)) {
                // The lazy listing is created once and shared by all sub-folders of this folder.
                if (!subFolders)
                    subFolders = SubFolders();
                EnterFolder(name, *subFolders);
                // The recursion uploads into the folder just entered, and ChangeDirUp steps back
                // before the next entry.
                UploadDirectory(entry.path());
                ftp_.ChangeDirUp();
                continue;
            }
            // A link counts for the file it names; a link to a folder is not
            // followed (it may lead back up the tree or out of it), nor is
            // anything but a regular file sent (a FIFO would never end).
            // Whatever is left out is named, so the user can tell why a page
            // is missing on the server.
            const fs::file_status target = fs::is_symlink(own) ? entry.status(ec) : own;
            if (ec) {
                if (fs::is_symlink(own))
                    SkipUnresolved(name, ec);
                continue;
            }
            if (!fs::is_regular_file(target)) {
                if (fs::is_symlink(own)) {
                    std::error_code linkError;
                    const fs::path real = fs::canonical(entry.path(), linkError);
                    // A link counts as inside when it resolves to the root itself or to a path
                    // below it.
                    const bool inside = !linkError && (real.string() == root_ || Inside(real.string()));
                    if (!linkError && !inside)
                        SkipOutside(name);
                    else
                        Log("--> skipped: " + name + " is a link to " + KindOf(target));
                } else
                    Log("--> skipped: " + name + " is " + KindOf(own));
                continue;
            }
            // The check is made on the file as opened, so a link put in its
            // place meanwhile cannot lead out of the folder either.
            const std::string path = entry.path().string();
            const TFdCloser file{OpenLocalFile(path)};
            // errno is saved first, because Log may change it. The file is named in the log before
            // the upload stops with an exception.
            if (file.fd < 0) {
                const int error = errno;
                Log("Uploading file: " + name);
                CannotRead(path, error);
            }
            // The descriptor's real path is checked rather than the name, so the file actually
            // read is the one judged.
            if (!Inside(RealPath(file.fd, entry.path()))) {
                SkipOutside(name);
                continue;
            }
            Log("Uploading file: " + name);
            ftp_.Put(file.fd, path, name);
        }
        if (ec)
            throw EFtpError("Cannot read the local folder \"" + folder.string() + "\": " + ec.message());
    }

private:
    void Log(const std::string& line)
    {
        if (log_)
            log_(line);
    }

    void SkipOutside(const std::string& name) { Log("--> skipped: " + name + " points outside the links folder"); }

    void SkipUnresolved(const std::string& name, const std::error_code& error)
    {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
            error == std::errc::too_many_symbolic_link_levels)
            Log("--> skipped: " + name + " is a broken link");
        else
            Log("--> skipped: " + name + " is a link that cannot be followed (" + error.message() + ")");
    }

    static const char* KindOf(const fs::file_status& status)
    {
        switch (status.type()) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::character:
            return "a character device";
        case fs::file_type::block:
            return "a block device";
        default:
            return "a file of another kind";
        }
    }

    // A real path is inside only if it is below root_ followed by a '/': with root "/links",
    // "/links2/x" is outside. A root of "/" contains everything, and an empty path is outside.
    bool Inside(const std::string& realPath) const
    {
        if (realPath.empty())
            return false;
        if (root_ == "/")
            return true;
        return realPath.size() > root_.size() && realPath.compare(0, root_.size(), root_) == 0 &&
               realPath[root_.size()] == '/';
    }

    // Where an open file really lies, as the kernel names it.
    static std::string RealPath(int fd, const fs::path& path)
    {
        // Reads the /proc/self/fd entry of the descriptor. A result that is empty or fills the
        // whole buffer may be cut off, so canonical() on the path is used instead, and an error
        // there gives an empty string.
        char buffer[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        if (n > 0 && static_cast<size_t>(n) < sizeof buffer)
            return std::string(buffer, static_cast<size_t>(n));
        std::error_code ec;
        const fs::path real = fs::canonical(path, ec);
        return ec ? std::string() : real.string();
    }

    TFtpClient& ftp_;
    const TFtpLog& log_;
    std::string root_;  // the local links folder, every link resolved
};

}  // namespace

void UploadLinkPages(TFtpClient& ftp, const TFtpLog& log, const std::string& server, const std::string& user,
                     const std::string& password, const std::string& localFolder, const std::string& remoteFolder)
{
    std::string host, error;
    int port = FtpDefaultPort;
    // The server text is parsed before any connection, so a bad host or port fails without network
    // traffic.
    if (!ParseFtpServer(server, host, port, error))
        throw EFtpError(error);
    ftp.Host = host;
    ftp.Port = port;
    ftp.Username = user;
    ftp.Password = password;
    // Guards the connection, so Disconnect runs on every way out, including an exception from
    // Connect or the upload.
    struct TDisconnect {
        TFtpClient& ftp;
        ~TDisconnect() { ftp.Disconnect(); }
    } disconnect{ftp};

    ftp.Connect();
    TUploader uploader(ftp, log);
    // Each segment gets a fresh listing of the folder entered so far, and missing folders are
    // created on the way down.
    for (const std::string& segment : RemoteFolderSegments(remoteFolder))
        uploader.EnterFolder(segment, uploader.SubFolders());

    std::error_code ec;
    const fs::path local(localFolder);
    // A links folder that is not there yet gives an empty upload.
    if (fs::is_directory(local, ec))
        uploader.UploadTree(local);
}
