/*
 * Sends and receives mail for the Promote section over libcurl (POP3 and SMTP) and parses or
 * builds messages with GMime, storing them in the `inbox` and `outbox` tables. Receiving runs
 * ReceiveMail → TPop3Client::Connect (STAT for the count) → Retrieve for each number → ParseMail →
 * StoreInboxMessage, reporting through the caller's hooks. Sending runs SendOutboxMessage →
 * SendMail, which uses RecipientAddresses, ComposeMail and a TMailTransfer, and then marks the
 * outbox row "sent". Every TMailTransfer reads the process-wide time-out and CA file when it is
 * built, so SetMailTimeout and SetMailCaFile affect only transfers started afterwards.
 */
#include "uMailClient.h"

#include "FastStrings.h"
#include "FilterExpression.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uSettings.h"
#include "uStrings.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <gmime/gmime.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// Seconds allowed for connecting, for each server reply and for silence in the middle of a
// transfer; SetMailTimeout keeps it at 1 or more.
int g_timeoutSeconds = 60;
// A CA bundle path that is handed to libcurl only when it is not empty.
std::string g_caFile;
const char* const MailAgent = "SEO Marvolent";
// 64 MiB (64 << 20 bytes), the most that AppendBody keeps of one retrieved message.
const size_t MaxMessageSize = 64u << 20;

// Runs g_mime_init once per process, however many threads call it; every function below that uses
// GMime calls this first.
void InitMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Deleter that lets a unique_ptr release a GObject-based GMime object through g_object_unref; a
// null pointer is skipped.
template <class T>
struct TGUnref {
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T>
using TGPtr = std::unique_ptr<T, TGUnref<T>>;

// Takes ownership of a g_malloc'd string: it copies the text and frees the original, and null
// gives an empty string.
std::string TakeGString(char* s)
{
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Text that is not valid UTF-8 is read as Latin-1 rather than lost.
std::string ValidUtf8(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    gsize written = 0;
    char* converted =
        g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1", nullptr, &written, nullptr);
    // When g_convert returns null, the caller gets an empty string rather than the raw bytes.
    if (!converted)
        return std::string();
    std::string out(converted, written);
    g_free(converted);
    return out;
}

// Every line break becomes CR LF, and every line ends in one.
std::string CrLfLines(const std::string& text)
{
    std::string out;
    // Reserves room for the text, about one extra byte per 32 for added CRs, and the final CR LF.
    out.reserve(text.size() + text.size() / 32 + 2);
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A lone CR, a lone LF and a CR LF pair each become one CR LF. For example, "a\rb\n\r\nc"
        // becomes "a\r\nb\r\n\r\nc\r\n"; "\n\r" counts as two breaks.
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
        ++i;
    }
    // Empty text stays empty. Otherwise CR LF is appended unless the text already ends in it; the
    // size check keeps compare inside the string.
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0))
        out += "\r\n";
    return out;
}

// A header value never breaks a line: CR and LF become blanks.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The To box as one header line. Users separate addresses with ";" as often
// as with ","; the address parser would end the list at the first ";" and
// drop the rest without a word, so a ";" outside quotes counts as a ",".
std::string RecipientLine(const std::string& to)
{
    std::string line = OneLine(to);
    bool quoted = false;
    // Example: in `"Doe; Jane" <a@x>; b@y`, only the second ';' becomes ','. A backslash inside
    // quotes skips the next character, so an escaped quote does not end the quoted part.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && quoted)
            ++i;
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ';' && !quoted)
            line[i] = ',';
    }
    return line;
}

// A host name goes into a URL: letters, digits, dots, hyphens and underscores.
void CheckHost(const std::string& host)
{
    if (host.empty())
        throw EMailError("No mail server given.");
    // Any other character, such as a leftover ':' or a '/', is rejected before ServerUrl puts the
    // host into the URL.
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_'))
            throw EMailError("\"" + host + "\" is not a valid mail server name.");
}

// The name sent in EHLO: the host name reduced to letters, digits, dots and hyphens, or
// "localhost" when gethostname fails or nothing is left.
std::string EhloName()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps the zeroed last byte as a terminator even when
    // the name is truncated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    std::string out;
    for (const char* p = name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-')
            out += *p;
    return out.empty() ? "localhost" : out;
}

// Scrub uses this to blank out the password in the form AUTH LOGIN sends it.
std::string Base64(const std::string& text)
{
    return TakeGString(g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
}

// One easy handle with the common options, the server's replies, and a
// watch on silence.
class TMailTransfer {
public:
    // Creates the handle with the options shared by POP3 and SMTP; callers then add the protocol,
    // URL and callbacks. Throws EMailError when libcurl cannot make a handle.
    explicit TMailTransfer(const TMailAccount& account) : account_(account)
    {
        curl_ = curl_easy_init();
        if (!curl_)
            throw EMailError("The mail client could not start.");
        // Keeps libcurl from using signals for its time-outs, which matters when several threads
        // run transfers.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        // STARTTLS or STLS before the login whenever the server offers it;
        // the certificate is verified (libcurl's default) either way.
        curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        if (!g_caFile.empty())
            curl_easy_setopt(curl_, CURLOPT_CAINFO, g_caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_USERNAME, account.user.c_str());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, account.password.c_str());
        // Both limits use the time-out read at construction; OnProgress compares with
        // g_timeoutSeconds as it stands during the transfer.
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(g_timeoutSeconds));
        curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(g_timeoutSeconds));
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);  // feeds the debug callback; it writes nothing
        curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &TMailTransfer::OnDebug);
        curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
        // Turns on progress reports so that OnProgress runs while the transfer is going.
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &TMailTransfer::OnProgress);
        curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    }
    ~TMailTransfer() { curl_easy_cleanup(curl_); }
    TMailTransfer(const TMailTransfer&) = delete;
    TMailTransfer& operator=(const TMailTransfer&) = delete;

    CURL* Handle() const { return curl_; }

    // Clears the state of any earlier transfer on the same handle, so that a Retrieve after
    // Connect reports only its own replies, error text and silence.
    CURLcode Perform()
    {
        error_[0] = 0;
        silent_ = false;
        quitSent_ = false;
        replies_.clear();
        lastByte_ = std::chrono::steady_clock::now();
        return curl_easy_perform(curl_);
    }

    // The error of a failed transfer, its message the server's refusal where
    // it gave one, else libcurl's text; the credentials are blanked out
    // either way.
    [[noreturn]] void Fail(CURLcode rc, bool pop3) const
    {
        // A certificate failure gets its own error type; ReceiveMail passes it on unchanged
        // instead of wrapping it as EPopUnreachable.
        if (rc == CURLE_PEER_FAILED_VERIFICATION)
            throw EMailCertificateError(Scrub("The certificate of the mail server " + account_.host + ":" +
                                              std::to_string(account_.port) + " could not be verified (" +
                                              LibraryText(rc) + "). The password was not sent."));
        throw EMailError(Failure(rc, pop3));
    }

    // Replaces both the plain and the Base64 form of the password with "****". An empty password
    // has nothing to hide and is skipped.
    std::string Scrub(std::string text) const
    {
        if (account_.password.empty())
            return text;
        text = ReplaceWithFlags(text, account_.password, "****", rfReplaceAll);
        return ReplaceWithFlags(text, Base64(account_.password), "****", rfReplaceAll);
    }

    void SawData() { lastByte_ = std::chrono::steady_clock::now(); }

private:
    // Prefers the detailed text libcurl wrote into error_ over the generic text for the code.
    std::string LibraryText(CURLcode rc) const { return error_[0] ? error_ : curl_easy_strerror(rc); }

    // Example: a POP3 reply "-ERR invalid password" or an SMTP reply "535 Authentication failed"
    // becomes the message as it is. Without a refusal, a libcurl time-out or a stop by OnProgress
    // gives the time-out text; anything else gives libcurl's text.
    std::string Failure(CURLcode rc, bool pop3) const
    {
        std::string text;
        const std::string last = replies_.empty() ? std::string() : replies_.back();
        // POP3 refuses with "-ERR"; SMTP refuses with a 4xx or 5xx reply code.
        const bool refused =
            pop3 ? last.rfind("-ERR", 0) == 0 : (!last.empty() && (last[0] == '4' || last[0] == '5'));
        if (refused)
            text = last;
        else if (rc == CURLE_OPERATION_TIMEDOUT || silent_)
            text = "The mail server did not answer in time.";
        else
            text = LibraryText(rc);
        return Scrub(text);
    }

    // Debug callback: it keeps the time of the last traffic and the server's reply lines for
    // Failure. Returning 0 lets the transfer continue.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* t = static_cast<TMailTransfer*>(self);
        // Traffic either way counts as life: a long upload is not silence.
        if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN || type == CURLINFO_HEADER_OUT ||
            type == CURLINFO_DATA_OUT)
            t->SawData();
        // The goodbye to the QUIT that follows a refusal is not the answer
        // the user needs to see.
        if (type == CURLINFO_HEADER_OUT && size >= 4 && std::memcmp(data, "QUIT", 4) == 0)
            t->quitSent_ = true;
        // Only what the server says is kept; what goes out carries the login.
        if (type != CURLINFO_HEADER_IN || t->quitSent_)
            return 0;
        // Trailing CR and LF are removed, and blank lines are not kept, so replies_.back() is the
        // last line with text.
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            t->replies_.push_back(line);
        return 0;
    }

    // Silence in the middle of a transfer, which the per-reply time-out does
    // not watch.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<TMailTransfer*>(self);
        // Example: with the default 60 s, 61 s without traffic returns 1, which makes libcurl
        // abort the transfer; silent_ then makes Failure report a time-out.
        if (std::chrono::steady_clock::now() - t->lastByte_ > std::chrono::seconds(g_timeoutSeconds)) {
            t->silent_ = true;
            return 1;
        }
        return 0;
    }

    TMailAccount account_;
    CURL* curl_ = nullptr;
    // libcurl writes its error text here; Perform empties it before each transfer.
    char error_[CURL_ERROR_SIZE] = {};
    std::vector<std::string> replies_;
    std::chrono::steady_clock::time_point lastByte_;
    bool silent_ = false;
    bool quitSent_ = false;
};

// Write callback for Retrieve. Returning 0 instead of n makes libcurl fail with CURLE_WRITE_ERROR,
// which Retrieve reports as a message too large.
size_t AppendBody(char* data, size_t size, size_t count, void* out)
{
    auto* body = static_cast<std::string*>(out);
    size_t n = size * count;
    if (body->size() + n > MaxMessageSize)
        return 0;  // ends the transfer with a write error
    body->append(data, n);
    return n;
}

std::string ServerUrl(const std::string& protocol, const TMailAccount& account, const std::string& path)
{
    CheckHost(account.host);
    return protocol + (account.implicitTls ? "s" : "") + "://" + account.host + ":" + std::to_string(account.port) +
           "/" + path;
}

// The mailboxes of an address list, groups opened up.
void CollectAddresses(InternetAddressList* list, std::vector<std::string>& out)
{
    // A null list, which a failed parse can give, counts as empty.
    const int n = list ? internet_address_list_length(list) : 0;
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
            if (addr && *addr)
                out.push_back(OneLine(addr));
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            // A group's members are collected in place of the group itself, in order.
            CollectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out);
        }
    }
}

// The first text/plain part, else the first text part of any kind.
GMimeTextPart* FindTextPart(GMimeObject* part, bool plainOnly)
{
    // Depth-first in part order. With plainOnly false, the first text part of any subtype, such as
    // text/html, is accepted.
    if (!part)
        return nullptr;
    if (GMIME_IS_MULTIPART(part)) {
        GMimeMultipart* multi = GMIME_MULTIPART(part);
        const int n = g_mime_multipart_get_count(multi);
        for (int i = 0; i < n; ++i)
            if (GMimeTextPart* found = FindTextPart(g_mime_multipart_get_part(multi, i), plainOnly))
                return found;
        return nullptr;
    }
    if (!GMIME_IS_TEXT_PART(part))
        return nullptr;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    // A part without a content type passes even in plainOnly mode.
    if (plainOnly && type && !g_mime_content_type_is_type(type, "text", "plain"))
        return nullptr;
    return GMIME_TEXT_PART(part);
}

std::string ProfileFilter(int profileId)
{
    // The profile ID is quoted as a filter value instead of being spliced in as bare text.
    return "profile_id = " + QuotedFilterValue(std::to_string(profileId));
}

}  // namespace

// ---- settings -----------------------------------------------------------

void SetMailTimeout(int seconds)
{
    // Zero or a negative number is raised to 1 second.
    g_timeoutSeconds = seconds > 0 ? seconds : 1;
}

int MailTimeout()
{
    return g_timeoutSeconds;
}

void SetMailCaFile(const std::string& path)
{
    g_caFile = path;
}

// Example: hostText "mail.host:465" with portText "25" gives host "mail.host" and port 465.
// "mail.host" with portText "abc" gives defaultPort. A suffix after the last colon that is not a
// port leaves the colon in the host, and CheckHost later rejects it.
void ResolveMailServer(const std::string& hostText, const std::string& portText, int defaultPort, std::string& host,
                       int& port)
{
    host = Trim(hostText);
    const size_t colon = host.rfind(':');
    int fromHost = 0;
    if (colon != std::string::npos && PortNumber(Trim(host.substr(colon + 1)), fromHost)) {
        host = Trim(host.substr(0, colon));
        port = fromHost;
        return;
    }
    if (!PortNumber(Trim(portText), port))
        port = defaultPort;
}

// Needs all four settings, else false. Implicit TLS is chosen only for Pop3ImplicitTlsPort; on
// other ports TMailTransfer still tries STLS.
bool ReadPop3Account(int profileId, TMailAccount& account)
{
    const std::string host = Trim(GetSetting(profileId, "emailpop"));
    const std::string port = Trim(GetSetting(profileId, "emailpopport"));
    account.user = Trim(GetSetting(profileId, "emailuser"));
    account.password = Trim(GetSetting(profileId, "emailpass"));
    if (host.empty() || port.empty() || account.user.empty() || account.password.empty())
        return false;
    ResolveMailServer(host, port, 110, account.host, account.port);
    account.implicitTls = account.port == Pop3ImplicitTlsPort;
    return true;
}

bool ReadSmtpAccount(int profileId, TMailAccount& account, std::string& replyTo)
{
    const std::string host = Trim(GetSetting(profileId, "emailsmtp"));
    const std::string port = Trim(GetSetting(profileId, "emailsmtpport"));
    account.user = Trim(GetSetting(profileId, "emailuser"));
    account.password = Trim(GetSetting(profileId, "emailpass"));
    replyTo = Trim(GetSetting(profileId, "emailreplyto"));
    if (host.empty() || port.empty() || account.user.empty() || account.password.empty())
        return false;
    // 25 is the port used when the port setting is not a valid number; the port from "host:port"
    // takes precedence.
    ResolveMailServer(host, port, 25, account.host, account.port);
    account.implicitTls = account.port == SmtpImplicitTlsPort;
    return true;
}

// ---- messages -----------------------------------------------------------

TReceivedMail ParseMail(const std::string& raw)
{
    // When GMime cannot build a message, the whole raw text becomes the body, leaving from and
    // subject empty.
    InitMime();
    TReceivedMail mail;
    TGPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    TGPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    TGPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
        mail.body = CrLfLines(ValidUtf8(raw));
        return mail;
    }
    if (InternetAddressList* from = g_mime_message_get_from(message.get()))
        mail.from = ValidUtf8(TakeGString(internet_address_list_to_string(from, nullptr, FALSE)));
    if (const char* subject = g_mime_message_get_subject(message.get()))
        mail.subject = ValidUtf8(subject);
    GMimeObject* top = g_mime_message_get_mime_part(message.get());
    // The plain-text part is preferred; only without one is any text part taken.
    GMimeTextPart* text = FindTextPart(top, true);
    if (!text)
        text = FindTextPart(top, false);
    if (text)
        mail.body = CrLfLines(ValidUtf8(TakeGString(g_mime_text_part_get_text(text))));
    return mail;
}

std::vector<std::string> RecipientAddresses(const std::string& to)
{
    InitMime();
    std::vector<std::string> out;
    // RecipientLine first turns ';' separators into ',', so every listed address is parsed. Groups
    // are flattened by CollectAddresses.
    TGPtr<InternetAddressList> list(internet_address_list_parse(nullptr, RecipientLine(to).c_str()));
    CollectAddresses(list.get(), out);
    return out;
}

std::string ComposeMail(const TOutgoingMail& mail)
{
    InitMime();
    TGPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* object = GMIME_OBJECT(message.get());
    const std::string from = OneLine(Trim(mail.from));
    // An empty From is left out rather than written as an empty mailbox.
    if (!from.empty())
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, nullptr, from.c_str());
    {
        TGPtr<InternetAddressList> to(internet_address_list_parse(nullptr, RecipientLine(mail.to).c_str()));
        // When the To text does not parse, the message gets no To addresses; SendMail rejects that
        // case before composing.
        if (to)
            internet_address_list_append(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO),
                                         to.get());
    }
    g_mime_message_set_subject(message.get(), OneLine(mail.subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    const std::string host = EhloName();
    g_mime_message_set_message_id(message.get(), TakeGString(g_mime_utils_generate_message_id(host.c_str())).c_str());
    g_mime_object_set_header(object, "X-Mailer", MailAgent, nullptr);

    TGPtr<GMimeTextPart> body(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(body.get(), CrLfLines(mail.body).c_str());
    // Picks the encoding needed for 7-bit transport, so a non-ASCII body is encoded instead of
    // being sent as 8-bit bytes.
    g_mime_part_set_content_encoding(
        GMIME_PART(body.get()),
        g_mime_part_get_best_content_encoding(GMIME_PART(body.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));

    GMimeFormatOptions* options = g_mime_format_options_new();
    // DOS newlines give every line the CR LF ending that SMTP requires.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    std::string text = TakeGString(g_mime_object_to_string(object, options));
    g_mime_format_options_free(options);
    return text;
}

// ---- POP3 ---------------------------------------------------------------

struct TPop3Client::TImpl {
    explicit TImpl(const TMailAccount& a) : account(a), transfer(a)
    {
        // Limits this handle to POP3 and POP3S, whatever scheme a URL carries.
        curl_easy_setopt(transfer.Handle(), CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    }
    TMailAccount account;
    TMailTransfer transfer;
    std::string statLine;
};

namespace {
// Header callback that keeps the last non-empty line; for STAT that is the "+OK count size" line
// Connect parses.
size_t KeepHeaderLine(char* data, size_t size, size_t count, void* out)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (!line.empty())
        *static_cast<std::string*>(out) = line;
    return size * count;
}
}

TPop3Client::TPop3Client(const TMailAccount& account) : impl_(new TImpl(account)) {}

TPop3Client::~TPop3Client()
{
    delete impl_;  // the handle's cleanup sends QUIT
}

// Runs STAT without a body to log in and read the message count. Failures throw through
// TMailTransfer::Fail.
int TPop3Client::Connect()
{
    CURL* c = impl_->transfer.Handle();
    const std::string url = ServerUrl("pop3", impl_->account, "");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "STAT");
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &KeepHeaderLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &impl_->statLine);
    CURLcode rc = impl_->transfer.Perform();
    // The callbacks are removed so that later transfers on this handle do not overwrite statLine.
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    if (rc != CURLE_OK)
        impl_->transfer.Fail(rc, true);
    // "+OK <count> <size>"
    const std::string& line = impl_->statLine;
    int count = 0;
    // Example: "+OK 3 1200" gives 3; anything not starting with "+OK " or without a count throws.
    if (line.rfind("+OK ", 0) != 0 || std::sscanf(line.c_str() + 4, "%d", &count) != 1 || count < 0)
        throw EMailError("The mail server gave no message count.");
    return count;
}

// A message number in the URL path makes libcurl fetch that message; numbers start at 1, as in
// ReceiveMail's loop.
std::string TPop3Client::Retrieve(int number)
{
    CURL* c = impl_->transfer.Handle();
    const std::string url = ServerUrl("pop3", impl_->account, std::to_string(number));
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Clears the STAT request and the no-body flag that Connect left on the shared handle.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    CURLcode rc = impl_->transfer.Perform();
    // The write target is the local body, so it is detached before body goes out of scope.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (rc == CURLE_WRITE_ERROR)
        throw EMailError("Message " + std::to_string(number) + " is too large to be received.");
    if (rc != CURLE_OK)
        impl_->transfer.Fail(rc, true);
    return body;
}

// Replaces the handle; the destroyed TImpl's cleanup ends the session, and the new one logs in
// again on the next Connect.
void TPop3Client::Disconnect()
{
    // A fresh handle for any later use; the old one says QUIT as it goes.
    TMailAccount account = impl_->account;
    delete impl_;
    impl_ = new TImpl(account);
}

// ---- SMTP ---------------------------------------------------------------

namespace {
struct TUpload {
    const std::string* text;
    size_t at = 0;
};

// Read callback for the upload: it hands out the next part of the composed text and returns 0 at
// the end, which ends the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* data)
{
    auto* up = static_cast<TUpload*>(data);
    size_t n = std::min(size * count, up->text->size() - up->at);
    std::memcpy(buffer, up->text->data() + up->at, n);
    up->at += n;
    return n;
}
}

// Throws EMailError when no recipient address can be found, and through Fail when the server or
// connection fails.
void SendMail(const TMailAccount& account, const TOutgoingMail& mail)
{
    const std::vector<std::string> recipients = RecipientAddresses(mail.to);
    if (recipients.empty())
        throw EMailError("No recipient address in \"" + OneLine(mail.to) + "\".");
    const std::string text = ComposeMail(mail);
    // libcurl takes the SMTP URL's path as the EHLO domain, so the local name goes there.
    const std::string url = ServerUrl("smtp", account, EhloName());

    TMailTransfer transfer(account);
    CURL* c = transfer.Handle();
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Forces the LOGIN mechanism, whose Base64 password is what Scrub also blanks out.
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    const std::string from = "<" + OneLine(Trim(mail.from)) + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_slist* rcpt = nullptr;
    for (const auto& address : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + address + ">").c_str());
    // Frees the recipient list on every way out, including when Fail throws.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptOwner(rcpt, &curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    TUpload upload{&text};
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Tells libcurl the exact size of the upload, which ReadUpload then delivers.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    CURLcode rc = transfer.Perform();
    if (rc != CURLE_OK)
        transfer.Fail(rc, false);
}

// ---- the mailbox tables -------------------------------------------------

int StoreInboxMessage(int profileId, const TDateTime& received, const TReceivedMail& mail)
{
    // Adds one inbox row and returns its ID.
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "inbox");
    t.Insert();
    t.FieldByName("profile_id").SetAsInteger(profileId);
    t.FieldByName("mess_date").SetAsDateTime(received);
    t.FieldByName("mess_from").SetAsString(mail.from);
    t.FieldByName("mess_subject").SetAsString(mail.subject);
    t.FieldByName("mess_body").SetAsString(mail.body);
    t.Post();
    // The cursor stands on the row just stored: two messages received at
    // one clock reading still get their own IDs.
    int id = t.FieldByName("ID").AsInteger();
    // The ID is read before Refresh, while the cursor still stands on the posted row.
    t.Refresh();
    return id;
}

// Errors while connecting clear the status first. A certificate error is rethrown as it is; any
// other EMailError becomes EPopUnreachable. Errors during retrieval propagate, and messages
// already stored stay stored.
void ReceiveMail(int profileId, const TMailAccount& account, const TReceiveHooks& hooks)
{
    auto status = [&](const std::string& text) {
        if (hooks.status)
            hooks.status(text);
    };
    TPop3Client pop(account);
    status("Connecting to " + account.host + "...");
    int count = 0;
    try {
        count = pop.Connect();
    } catch (const EMailCertificateError&) {
        status("");
        throw;
    } catch (const EMailError& e) {
        status("");
        throw EPopUnreachable(e.what());
    }
    status("Connected.");
    if (hooks.connected)
        hooks.connected();
    // Each message is retrieved, parsed and stored before hooks.stored sees it, so the row it gets
    // has its ID.
    for (int k = 1; k <= count; ++k) {
        status("Retrieving message " + std::to_string(k) + " of " + std::to_string(count) + "...");
        TInboxRow row;
        // The stored date is the local clock when retrieval began, not the message's own Date
        // header.
        row.received = TDateTime::Now();
        TReceivedMail mail = ParseMail(pop.Retrieve(k));
        row.id = StoreInboxMessage(profileId, row.received, mail);
        row.from = mail.from;
        row.subject = mail.subject;
        if (hooks.stored)
            hooks.stored(row);
    }
    pop.Disconnect();
    status("Disconnected.");
}

// Returns "" on success or the error text on failure; the row becomes "sent" only after SendMail
// returns.
std::string SendOutboxMessage(int profileId, int messageId, const TMailAccount& account, const TOutgoingMail& mail,
                              const std::function<void(const std::string&)>& status)
{
    if (status)
        status("Sending to " + account.host + "...");
    try {
        SendMail(account, mail);
    } catch (const EMailError& e) {
        // The row stays in the Outbox, so the user can send it again.
        if (status)
            status("Not sent.");
        return e.what();
    }
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "outbox");
    t.ApplyFilter(ProfileFilter(profileId));
    // The profile filter means an ID belonging to another profile is not marked.
    if (t.Locate("ID", static_cast<int64_t>(messageId))) {
        t.Edit();
        t.FieldByName("mess_status").SetAsString("sent");
        t.Post();
        t.Refresh();
    }
    t.ClearFilter();
    if (status)
        status("Sent.");
    return "";
}

// ---- the mailbox lists ----------------------------------------------------

std::vector<TInboxRow> LoadInbox(int profileId)
{
    // Only the current profile's rows, in table order; the filter is cleared afterwards.
    std::vector<TInboxRow> rows;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "inbox");
    t.ApplyFilter(ProfileFilter(profileId));
    for (t.First(); !t.Eof(); t.Next()) {
        TInboxRow row;
        row.id = t.FieldByName("ID").AsInteger();
        row.received = t.FieldByName("mess_date").AsDateTime();
        row.from = Trim(t.FieldByName("mess_from").AsString());
        row.subject = Trim(t.FieldByName("mess_subject").AsString());
        rows.push_back(std::move(row));
    }
    t.ClearFilter();
    return rows;
}

void LoadOutbox(int profileId, const std::string& status, std::vector<TOutboxRow>& rows, bool& opened)
{
    // opened turns true only after the table opens and the filter applies, so a caller that
    // catches an error can tell how far the load got.
    opened = false;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "outbox");
    t.ApplyFilter(ProfileFilter(profileId) + " AND mess_status = " + QuotedFilterValue(status));
    opened = true;
    for (t.First(); !t.Eof(); t.Next()) {
        TOutboxRow row;
        row.id = t.FieldByName("ID").AsInteger();
        row.toEmail = Trim(t.FieldByName("mess_toemail").AsString());
        row.toName = Trim(t.FieldByName("mess_toname").AsString());
        row.subject = Trim(t.FieldByName("mess_subject").AsString());
        rows.push_back(std::move(row));
    }
    t.ClearFilter();
}

// Looks the ID up with no profile filter; false when no row has it, leaving body untouched.
bool MessageBody(const std::string& table, int messageId, std::string& body)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), table);
    if (!t.Locate("ID", static_cast<int64_t>(messageId)))
        return false;
    body = Trim(t.FieldByName("mess_body").AsString());
    return true;
}

// IDs not found under this profile are skipped; Refresh follows each delete before the next
// Locate.
void DeleteMessages(const std::string& table, int profileId, const std::vector<int>& ids)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), table);
    t.ApplyFilter(ProfileFilter(profileId));
    for (int id : ids)
        if (t.Locate("ID", static_cast<int64_t>(id))) {
            t.Delete();
            t.Refresh();
        }
    t.ClearFilter();
}
