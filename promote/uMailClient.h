#pragma once
// The e-mail campaigns' mail work without widgets: the POP3 receive into the
// project's inbox, the SMTP send of an outbox message, and reading and
// writing the messages themselves. Everything runs on the calling thread and
// blocks it while a server talks.
#include "uDateTime.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A failure of a mail server or of the conversation with it. The message is
// the server's own reply where there is one; it never holds the password.
class EMailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's certificate could not be verified: the conversation ended
// before the login.
class EMailCertificateError : public EMailError {
public:
    using EMailError::EMailError;
};

struct TMailAccount {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    // TLS from the first byte (smtps, pop3s); otherwise the client takes
    // STARTTLS or STLS whenever the server offers it.
    bool implicitTls = false;
};

inline constexpr int SmtpImplicitTlsPort = 465;
inline constexpr int Pop3ImplicitTlsPort = 995;

// The server name and port from the Settings boxes: a port in the host box
// ("host:port") wins, else the port box, else the default.
void ResolveMailServer(const std::string& hostText, const std::string& portText, int defaultPort, std::string& host,
                       int& port);
// The project's POP3 or SMTP account; false when a required setting is empty.
// The protocol's TLS port means TLS from the first byte.
bool ReadPop3Account(int profileId, TMailAccount& account);
bool ReadSmtpAccount(int profileId, TMailAccount& account, std::string& replyTo);

// Seconds a server may stay silent before the conversation is given up.
void SetMailTimeout(int seconds);
int MailTimeout();
// The certificate authorities a server's certificate must lead to, as a PEM
// file; empty (the default) means the system's store.
void SetMailCaFile(const std::string& path);

// ---- messages -----------------------------------------------------------

struct TReceivedMail {
    std::string from;     // display name and address, decoded
    std::string subject;  // decoded
    std::string body;     // the first text/plain part, UTF-8, each line ending in CR LF
};
TReceivedMail ParseMail(const std::string& raw);

struct TOutgoingMail {
    std::string from;     // sender address; may be empty
    std::string to;       // address list: several addresses separated by commas
    std::string subject;
    std::string body;
};
// The message as it goes to the server, lines ending in CR LF.
std::string ComposeMail(const TOutgoingMail& mail);
// The addresses of an address list, for the envelope.
std::vector<std::string> RecipientAddresses(const std::string& to);

// ---- servers ------------------------------------------------------------

// One POP3 session: logs in, reads and keeps messages; never deletes one.
class TPop3Client {
public:
    explicit TPop3Client(const TMailAccount& account);
    ~TPop3Client();
    TPop3Client(const TPop3Client&) = delete;
    TPop3Client& operator=(const TPop3Client&) = delete;

    // Connects, logs in and returns the number of messages (STAT).
    int Connect();
    std::string Retrieve(int number);
    void Disconnect();

private:
    struct TImpl;
    TImpl* impl_;
};

// Sends one message with AUTH LOGIN; raises EMailError on any failure.
void SendMail(const TMailAccount& account, const TOutgoingMail& mail);

// ---- the mailbox tables -------------------------------------------------

struct TInboxRow {
    int id = 0;
    TDateTime received;
    std::string from;
    std::string subject;
};

// Stores a received message; the ID is the one the insert gave the row.
int StoreInboxMessage(int profileId, const TDateTime& received, const TReceivedMail& mail);

struct TReceiveHooks {
    std::function<void(const std::string&)> status;   // progress texts
    std::function<void()> connected;                  // after the login, before the first message
    std::function<void(const TInboxRow&)> stored;     // after each message is stored
};
// Thrown when the POP3 server cannot be reached or refuses the login.
class EPopUnreachable : public EMailError {
public:
    using EMailError::EMailError;
};
// Receives every message on the server into the project's inbox. Messages
// stored before an error stay; the session is closed in every case. A
// certificate that does not verify raises EMailCertificateError, not
// EPopUnreachable.
void ReceiveMail(int profileId, const TMailAccount& account, const TReceiveHooks& hooks);

// Sends an outbox message and, only when the server took it, marks its row
// "sent". Empty on success, else the error's message.
std::string SendOutboxMessage(int profileId, int messageId, const TMailAccount& account, const TOutgoingMail& mail,
                              const std::function<void(const std::string&)>& status = {});

// ---- the mailbox lists ----------------------------------------------------

struct TOutboxRow {
    int id = 0;
    std::string toEmail;
    std::string toName;
    std::string subject;
};

// The project's inbox rows in table order (texts trimmed).
std::vector<TInboxRow> LoadInbox(int profileId);
// The project's outbox rows of one status ("outbox" or "sent"), appended in
// table order; `opened` is set once the table is open and filtered, so a
// caller that ignores errors knows whether anything was read.
void LoadOutbox(int profileId, const std::string& status, std::vector<TOutboxRow>& rows, bool& opened);
// mess_body of the row with that ID of "inbox" or "outbox"; false when gone.
bool MessageBody(const std::string& table, int messageId, std::string& body);
// Deletes the project's rows with those IDs from "inbox" or "outbox".
void DeleteMessages(const std::string& table, int profileId, const std::vector<int>& ids);
