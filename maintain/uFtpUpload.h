#pragma once
// Upload of the local links folder to the user's web server over FTP, without
// any widget: the caller gives a log and the client's status and progress
// hooks (the Maintain section shows them and keeps its window drawn).
//
// One client connection serves a whole upload: one login, passive mode, the
// remote folder tracked here and every request addressed from the login
// folder. Every wait is bounded, so a server that stops answering ends the
// upload with a message instead of freezing the caller. TLS is taken
// whenever the server offers it (AUTH TLS, data connections protected too),
// and a certificate that does not verify ends the upload before the login.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Every failure of an upload; the text is meant for the user.
class EFtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int FtpDefaultPort = 21;
inline constexpr int FtpImplicitTlsPort = 990;

// "host" or "host:port" ("[v6-address]:port" too). False, with a message in
// `error`, for an empty host, a host that holds characters no host name has,
// or a port that is not a number from 1 to 65535.
bool ParseFtpServer(const std::string& text, std::string& host, int& port, std::string& error);

class TFtpClient {
public:
    TFtpClient();
    // Disconnects when still connected.
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    std::string Host;
    int Port = FtpDefaultPort;
    std::string Username;
    std::string Password;
    // A server on this port speaks TLS from the first byte (ftps).
    int ImplicitTlsPort = FtpImplicitTlsPort;
    // The certificate authorities the server's certificate must lead to, as
    // a PEM file; empty means the system's store.
    std::string CaFile;

    // Limits: establishing the connection; the server's answer to any one
    // command (the greeting included); a transfer without any progress.
    int ConnectTimeoutMs = 30000;
    int ResponseTimeoutMs = 60000;
    int IdleTimeoutMs = 60000;

    // Status changes ("Connecting to ...", "Connected.", ...).
    std::function<void(const std::string& status)> OnStatus;
    // Called again and again (at least every 50 ms) while the client waits or transfers.
    std::function<void()> OnWork;

    // Connects and logs in; the remote folder is then the login folder.
    void Connect();
    bool Connected() const { return handle_ != nullptr; }
    // Sends QUIT when the connection still stands and forgets it. Never throws.
    void Disconnect();

    // The current remote folder: listing in long form (LIST) or as bare
    // names (NLST), one entry per line, empty lines dropped.
    std::vector<std::string> List(bool namesOnly);
    // MKD and CWD of a folder inside the current one. False, with the
    // server's reply in `error`, when the server refuses; a connection that
    // fails or stops answering throws.
    bool TryMakeDir(const std::string& name, std::string& error);
    bool TryChangeDir(const std::string& name, std::string& error);
    // Back to the parent of the current folder (within the login folder).
    void ChangeDirUp();
    // STOR of a local regular file, opened (and checked) by the caller,
    // under `name` in the current folder, replacing a file of that name;
    // `localFile` names it in messages.
    void Put(int fd, const std::string& localFile, const std::string& name);

    // Folders entered from the login folder, outermost first.
    const std::vector<std::string>& RemotePath() const { return path_; }

private:
    struct TTransfer;
    // One request on the open connection; returns the library's result code.
    int Perform(const std::string& url, TTransfer& transfer);
    // The error text of a failed request, `what` naming what was done.
    [[noreturn]] void Fail(int code, const std::string& what);
    std::string FolderUrl(const std::vector<std::string>& path) const;
    std::string Address() const;
    void Status(const std::string& text);
    static int Progress(void* client, long long dlTotal, long long dlNow, long long ulTotal, long long ulNow);
    static size_t Header(char* data, size_t size, size_t count, void* client);

    void* handle_ = nullptr;  // the easy handle of the connection
    void* multi_ = nullptr;   // its driver, which keeps the connection between requests
    std::vector<std::string> path_;
    std::string lastReply_;
    std::string errorText_;
    // The idle watch of the running request.
    long long lastBytes_ = -1;
    long long lastProgressMs_ = 0;
    bool idleTimedOut_ = false;
    bool loggedIn_ = false;
};

// One line of the upload's log.
using TFtpLog = std::function<void(const std::string& line)>;

// One complete upload: connect and log in, enter (creating when missing)
// every folder of `remoteFolder` below the login folder, copy the local
// folder's tree into it, disconnect. A link to a folder is not followed and
// a link whose target lies outside the local folder is not sent; the log
// names each. Throws EFtpError; the connection is closed on every way out.
void UploadLinkPages(TFtpClient& ftp, const TFtpLog& log, const std::string& server, const std::string& user,
                     const std::string& password, const std::string& localFolder, const std::string& remoteFolder);

// The segments of a remote folder setting: "\" read as "/", empty and "."
// segments left out.
std::vector<std::string> RemoteFolderSegments(const std::string& remoteFolder);

// The sub-folder names of a folder from its two listings (LIST and NLST of
// the same folder), without "." and "..".
std::vector<std::string> SubFolderNames(const std::vector<std::string>& longList,
                                        const std::vector<std::string>& names);
