// Mail against real servers on 127.0.0.1: aiosmtpd for SMTP and our own
// POP3 server, both started by the tests as child processes.
#include "ChildServer.h"
#include "SilentServer.h"
#include "TempDatabase.h"
#include "TestCertificates.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uMailClient.h"
#include "uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Tests the mail layer: parsing received messages into UTF-8, composing outgoing ones, splitting
// recipient lists and reading server settings, then sending over SMTP and receiving over POP3
// against child-process servers on loopback, with and without TLS. MailTest gives each test a
// fresh temporary database and folder, shortens the mail timeout to 1 second in SetUp and sets it
// to 60 in TearDown. SmtpTest, Pop3Test and MailTlsTest add a server plus helpers that read the
// outbox and inbox tables or the server's log. Evidence from the server side comes from files:
// numbered .json and .eml deliveries in the out folder, and command logs read back through
// LogLines with passwords masked.
const char* const User = "campaigns@example.com";
// The fragment "Tolk5293" also appears in the wrong passwords below, so checking error texts for
// that fragment catches a leak of either the right or the wrong password.
const char* const Password = "Tolk5293secret";

// The messages the SMTP server took, as JSON texts in arrival order.
std::vector<std::string> Delivered(const std::string& folder)
{
    // Reads 1.json, 2.json, … and stops at the first number with no file, so an empty folder gives
    // an empty list.
    std::vector<std::string> out;
    for (int n = 1; fs::exists(folder + "/" + std::to_string(n) + ".json"); ++n)
        out.push_back(ReadFile(folder + "/" + std::to_string(n) + ".json"));
    return out;
}

class MailTest : public testing::Test {
protected:
    // One second keeps the silent-server tests short, since each of them has to wait out the full
    // timeout.
    void SetUp() override { SetMailTimeout(1); }
    void TearDown() override { SetMailTimeout(60); }

    // Every account uses the same loopback host and user; only the port and, for the failure
    // cases, the password vary.
    TMailAccount Account(int port, const std::string& password = Password)
    {
        TMailAccount a;
        a.host = "127.0.0.1";
        a.port = port;
        a.user = User;
        a.password = password;
        return a;
    }
    // Logged command lines with the password of a PASS command left out.
    static std::vector<std::string> PasswordHidden(std::vector<std::string> lines)
    {
        // rfind with position 0 is a prefix test. The whole line is replaced, so expected
        // transcripts can spell "PASS ****" whatever password was sent.
        for (auto& line : lines)
            if (line.rfind("PASS ", 0) == 0)
                line = "PASS ****";
        return lines;
    }

    // Base members are built before derived ones, so the derived fixtures can build their paths
    // from folder in their own member initializers.
    TTempDatabase db;
    TTempFolder folder;
};

// ---- messages -----------------------------------------------------------

struct TParseCase {
    // One raw message and the from, subject and body that ParseMail must return for it. The name
    // is streamed into failures to tell the cases apart.
    const char* name;
    const char* raw;
    const char* from;
    const char* subject;
    const char* body;
};

// The expected values are UTF-8. The cases cover encoded words in headers, a quoted-printable soft
// break ("=" at a line end) that joins two lines, a base64 body in a Latin-1 charset, nested
// multipart where the text/plain part is chosen over both the html part and the attachment, and
// bare LF lines. Bare LF lines come back as CRLF, with a CRLF added after the last line.
const TParseCase ParseCases[] = {
    {"plain", "From: Ann <ann@example.com>\r\nSubject: Hello\r\n\r\nLine one\r\nLine two\r\n",
     "Ann <ann@example.com>", "Hello", "Line one\r\nLine two\r\n"},
    {"encoded words and quoted-printable",
     "From: =?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.de>\r\n"
     "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?= aus =?UTF-8?Q?K=C3=B6ln?=\r\n"
     "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
     "Sch=C3=B6ne Gr=C3=BC=C3=9Fe, a long line that is wrapped here =\r\nand joined again\r\n",
     "J\xC3\xB6rg M\xC3\xBCller <jm@example.de>", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
     "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e, a long line that is wrapped here and joined again\r\n"},
    {"base64 body in Latin-1",
     "From: bob@example.com\r\nSubject: Caf\xE9 raw\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\nQ2Fm6SBvcGVuCg==\r\n",
     "bob@example.com", "Caf\xC3\xA9 raw", "Caf\xC3\xA9 open\r\n"},
    {"multipart takes the first text/plain part",
     "From: c@example.com\r\nSubject: Parts\r\nMIME-Version: 1.0\r\n"
     "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
     "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
     "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
     "--inner\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nthe plain text\r\n"
     "--inner--\r\n"
     "--outer\r\nContent-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nattached\r\n"
     "--outer--\r\n",
     "c@example.com", "Parts", "the plain text\r\n"},
    {"no subject, bare LF lines", "From: d@example.com\n\nfirst\nsecond", "d@example.com", "",
     "first\r\nsecond\r\n"},
};

TEST(MailMessages, ReceivedMessagesAreDecodedToUtf8)
{
    for (const auto& c : ParseCases) {
        TReceivedMail m = ParseMail(c.raw);
        EXPECT_EQ(m.from, c.from) << c.name;
        EXPECT_EQ(m.subject, c.subject) << c.name;
        EXPECT_EQ(m.body, c.body) << c.name;
    }
}

TEST(MailMessages, OutgoingHeadersAreEncodedAndCannotBeSplit)
{
    TOutgoingMail out;
    out.from = "me@example.com";
    // Both the recipient and the subject embed a CRLF followed by a Bcc header, to check that the
    // composer cannot be made to emit an extra header line.
    out.to = "J\xC3\xB6rg <jm@example.de>,\r\nBcc: spy@example.net";
    out.subject = "Gr\xC3\xBC\xC3\x9F" "e\r\nBcc: spy@example.net";
    out.body = "Caf\xC3\xA9\nsecond line";
    const std::string text = ComposeMail(out);

    // find points at the blank line; adding 2 keeps the CRLF that ends the last header, so every
    // header line in head ends with CRLF.
    const std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
    EXPECT_THAT(head, HasSubstr("X-Mailer: SEO Marvolent\r\n"));
    EXPECT_THAT(head, HasSubstr("From: me@example.com\r\n"));
    // Every header line is ASCII, and no line starts a header of its own.
    for (unsigned char c : head)
        EXPECT_LT(c, 0x80);
    EXPECT_THAT(head, Not(HasSubstr("\nBcc:")));
    EXPECT_THAT(head, Not(HasSubstr("\nbcc:")));

    TReceivedMail back = ParseMail(text);
    EXPECT_EQ(back.from, "me@example.com");
    // The CRLF in the subject reads back as two spaces before "Bcc:", so the break stayed inside
    // the subject text instead of starting a header.
    EXPECT_EQ(back.subject, "Gr\xC3\xBC\xC3\x9F" "e  Bcc: spy@example.net");
    // The LF in the body became CRLF, and a final CRLF was added.
    EXPECT_EQ(back.body, "Caf\xC3\xA9\r\nsecond line\r\n");
    // Contains is used here rather than ElementsAre because this recipient string also carries the
    // Bcc text after the real address.
    EXPECT_THAT(RecipientAddresses(out.to), testing::Contains("jm@example.de"));
    EXPECT_THAT(RecipientAddresses("a@example.com, Bob <b@example.org>"),
                ElementsAre("a@example.com", "b@example.org"));
}

// Lists as users type them: blanks, either separator, empty entries and a
// trailing separator yield the addresses and nothing else.
TEST(MailMessages, RecipientListsTolerateStraySeparators)
{
    // Each pair is a typed list and the bare addresses expected from it, in order. A separator
    // inside a quoted display name, as in the last case, does not split an entry.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"  ,  ; ", {}},
        {"a@example.com,", {"a@example.com"}},
        {"a@example.com;", {"a@example.com"}},
        {"a@example.com; b@example.org", {"a@example.com", "b@example.org"}},
        {"a@example.com;b@example.org;", {"a@example.com", "b@example.org"}},
        {",, a@example.com ,, ,b@example.org ,", {"a@example.com", "b@example.org"}},
        {"a@example.com\r\nb@example.org", {"a@example.com", "b@example.org"}},
        {"a@example.com, ; , Bob <b@example.org>;", {"a@example.com", "b@example.org"}},
        {"\"Smith; John\" <j@example.com>; b@example.org", {"j@example.com", "b@example.org"}},
    };
    for (const auto& [to, want] : cases) {
        SCOPED_TRACE(to);
        EXPECT_EQ(RecipientAddresses(to), want);
        // The To header names the same people as the envelope.
        TOutgoingMail mail;
        mail.to = to;
        mail.body = "x";
        // The header block is cut before the blank line, so an address that shows up only in the
        // body would not satisfy the check.
        const std::string raw = ComposeMail(mail);
        for (const auto& address : want)
            EXPECT_THAT(raw.substr(0, raw.find("\r\n\r\n")), HasSubstr(address));
    }
}

TEST(MailMessages, ServerAndPortComeFromTheSettingsBoxes)
{
    // For these cases, a port written in the host box wins over the port box (587 over 25). Blanks
    // are trimmed. A non-numeric port, or 70000 (above 65535), falls back to the default 25. A
    // trailing colon with nothing after it stays part of the host.
    struct {
        const char* host;
        const char* port;
        const char* wantHost;
        int wantPort;
    } cases[] = {
        {"mail.example.com", "2525", "mail.example.com", 2525},
        {"mail.example.com:587", "25", "mail.example.com", 587},
        {" mail.example.com ", "abc", "mail.example.com", 25},
        {"mail.example.com", "70000", "mail.example.com", 25},
        {"mail.example.com:", "", "mail.example.com:", 25},
    };
    for (const auto& c : cases) {
        std::string host;
        int port = 0;
        ResolveMailServer(c.host, c.port, 25, host, port);
        EXPECT_EQ(host, c.wantHost) << c.host;
        EXPECT_EQ(port, c.wantPort) << c.host << " " << c.port;
    }
}

// ---- SMTP ---------------------------------------------------------------

class SmtpTest : public MailTest {
protected:
    // The server's arguments read out, so out has to stay declared above server. Members are
    // initialized in declaration order.
    std::string out = folder.Path();
    // The SMTP server is started when the fixture is built and accepts only this user and
    // password.
    TChildServer server{"smtp_server.py", {"--user", User, "--password", Password, "--out", out}};

    // Adds an outbox row for profile 1 and returns the ID it was given on Post, so the test can
    // look the row up again.
    int AddOutboxRow(const std::string& to)
    {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "outbox");
        t.Insert();
        t.FieldByName("profile_id").SetAsInteger(1);
        t.FieldByName("mess_toemail").SetAsString(to);
        t.FieldByName("mess_subject").SetAsString("Link exchange");
        t.FieldByName("mess_body").SetAsString("stored body");
        t.Post();
        return t.FieldByName("ID").AsInteger();
    }
    std::string Status(int id)
    {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "outbox");
        // "<gone>" tells a deleted row apart from a row whose status simply did not change.
        return t.Locate("ID", static_cast<int64_t>(id)) ? t.FieldByName("mess_status").AsString() : "<gone>";
    }
};

TEST_F(SmtpTest, OneMessageGoesToEveryAddressAndLeavesTheOutbox)
{
    const std::string to = "a@example.com, J\xC3\xB6rg B\xC3\xA4r <b@example.org>";
    const int id = AddOutboxRow(to);
    TOutgoingMail mail;
    mail.from = "me@example.com";
    mail.to = to;
    mail.subject = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
    mail.body = "Hello\n.hidden line\n.\nend";  // lines a server would take for the end
    // SendOutboxMessage returns an empty string on success. The row's status then moves from
    // "outbox" to "sent".
    EXPECT_EQ(SendOutboxMessage(1, id, Account(server.Port()), mail), "");
    EXPECT_EQ(Status(id), "sent");

    auto delivered = Delivered(out);
    ASSERT_EQ(delivered.size(), 1u);
    // The envelope carries only bare addresses, with the display name dropped, and one delivery
    // reaches both recipients.
    EXPECT_THAT(delivered[0], HasSubstr(R"("rcpt_tos": ["a@example.com", "b@example.org"])"));
    EXPECT_THAT(delivered[0], HasSubstr(R"("mail_from": "me@example.com")"));
    // The server's JSON shows the body with escaped CRLFs. Lines starting with a dot arrive
    // exactly as written, so the dots were stuffed on the wire and removed again by the server.
    EXPECT_THAT(delivered[0], HasSubstr(R"(Hello\r\n.hidden line\r\n.\r\nend\r\n)"));

    // The message as the server stored it: ASCII headers with encoded words
    // that read back as what was written.
    const std::string raw = ReadFile(out + "/1.eml");
    const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
    EXPECT_THAT(head, HasSubstr("X-Mailer: SEO Marvolent\r\n"));
    EXPECT_THAT(head, HasSubstr("Subject: =?"));
    for (unsigned char c : head)
        EXPECT_LT(c, 0x80);
    // The To header, unfolded: the name encoded, both addresses in it.
    std::string toHeader;
    for (size_t at = head.find("\r\nTo: ") + 6; at < head.size(); ++at) {
        if (head.compare(at, 2, "\r\n") == 0 && at + 2 < head.size() && head[at + 2] != ' ' && head[at + 2] != '\t')
            break;
        if (head[at] != '\r' && head[at] != '\n')
            toHeader += head[at];
    }
    EXPECT_THAT(toHeader, HasSubstr("=?"));
    // Parsing the unfolded header must give the same two addresses as the envelope.
    EXPECT_THAT(RecipientAddresses(toHeader), ElementsAre("a@example.com", "b@example.org"));
    const TReceivedMail back = ParseMail(raw);
    EXPECT_EQ(back.subject, mail.subject);
    EXPECT_EQ(back.body, "Hello\r\n.hidden line\r\n.\r\nend\r\n");
}

TEST_F(SmtpTest, AnEmptySenderGoesOutAsTheNullAddress)
{
    TOutgoingMail mail;
    mail.to = "a@example.com";
    mail.body = "x";
    SendMail(Account(server.Port()), mail);
    auto delivered = Delivered(out);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_THAT(delivered[0], HasSubstr(R"("mail_from": "<>")"));
}

TEST_F(SmtpTest, AFailedSendShowsTheServersReplyAndKeepsTheMessage)
{
    // reply is a text expected inside the returned error. An empty reply always matches, so the
    // "nobody listening" case rests on the check that the error is not empty.
    const struct {
        const char* name;
        bool listening;
        const char* password;
        const char* to;
        const char* reply;  // in the error's message
    } cases[] = {
        {"login refused", true, "wrong-Tolk5293", "a@example.com", "535"},
        {"recipient refused", true, Password, "a@example.com, b@refused.example", "550 5.1.1 <b@refused.example>"},
        {"nobody listening", false, Password, "a@example.com", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = AddOutboxRow(c.to);
        TOutgoingMail mail;
        mail.from = "me@example.com";
        mail.to = c.to;
        mail.body = "x";
        // ClosedLoopbackPort gives a port with no server behind it, so the connect itself fails.
        const int port = c.listening ? server.Port() : ClosedLoopbackPort();
        const std::string error = SendOutboxMessage(1, id, Account(port, c.password), mail);
        EXPECT_THAT(error, AllOf(HasSubstr(c.reply), Not(HasSubstr("Tolk5293"))));
        EXPECT_NE(error, "");
        // On every failure the row keeps the status "outbox", so it can be sent again.
        EXPECT_EQ(Status(id), "outbox");
    }
    EXPECT_TRUE(Delivered(out).empty());
}

TEST_F(MailTest, ASilentSmtpServerTimesOut)
{
    // SendMail reports failure by throwing EMailError, whereas SendOutboxMessage returns the error
    // text. The 1-second timeout from SetUp bounds the wait.
    TSilentServer silent;
    TOutgoingMail mail;
    mail.to = "a@example.com";
    try {
        SendMail(Account(silent.Port()), mail);
        FAIL() << "no error";
    } catch (const EMailError& e) {
        EXPECT_THAT(e.what(), HasSubstr("did not answer in time"));
    }
}

// ---- POP3 ---------------------------------------------------------------

class Pop3Test : public MailTest {
protected:
    // maildir is already initialized when the constructor body runs, because member initializers
    // run first.
    Pop3Test() { fs::create_directory(maildir); }

    std::string maildir = folder.Path() + "/maildir";
    std::string log = folder.Path() + "/pop3.log";

    // The server is built on demand, so tests can fill maildir before it starts. failRetr n makes
    // the server refuse RETR n, which the next-but-one test expects as "-ERR message 2 is locked".
    std::unique_ptr<TChildServer> Start(int failRetr = 0)
    {
        std::vector<std::string> args{"--user", User, "--password", Password, "--maildir", maildir, "--log", log};
        if (failRetr > 0)
            args.insert(args.end(), {"--fail-retr", std::to_string(failRetr)});
        return std::make_unique<TChildServer>("pop3_server.py", args);
    }
    // The command lines the server got, in order, the password left out.
    std::vector<std::string> Commands() { return PasswordHidden(LogLines(log)); }
    // Columns are ID, profile_id, from, subject and body, in that order, which is how the tests
    // index row[0] to row[4].
    std::vector<std::vector<std::string>> InboxRows()
    {
        std::vector<std::vector<std::string>> rows;
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "inbox");
        for (t.First(); !t.Eof(); t.Next())
            rows.push_back({t.FieldByName("ID").AsString(), t.FieldByName("profile_id").AsString(),
                            t.FieldByName("mess_from").AsString(), t.FieldByName("mess_subject").AsString(),
                            t.FieldByName("mess_body").AsString()});
        return rows;
    }
};

TEST_F(Pop3Test, EveryReceiveStoresEveryMessageAgainAndDeletesNothing)
{
    WriteFile(maildir + "/1.eml", "From: Ann <ann@example.com>\r\nSubject: First\r\n\r\nHello\r\n");
    // The second message has lines that start with dots, so the stored body checks that
    // dot-stuffing is undone on receive.
    WriteFile(maildir + "/2.eml", "From: bob@example.com\r\nSubject: Second\r\n\r\n.dot first\r\n..two\r\n.\r\nend\r\n");
    auto server = Start();
    std::vector<TInboxRow> listed;
    TReceiveHooks hooks;
    // stored is called once per stored row, and connected once per session.
    hooks.stored = [&](const TInboxRow& row) { listed.push_back(row); };
    int connected = 0;
    hooks.connected = [&] { ++connected; };
    // Receiving twice from the same mailbox stores both messages twice, giving 4 rows, because
    // nothing is deleted on the server.
    ReceiveMail(7, Account(server->Port()), hooks);
    ReceiveMail(7, Account(server->Port()), hooks);

    EXPECT_EQ(connected, 2);
    auto rows = InboxRows();
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(listed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Each list row carries the ID of its own stored row.
        EXPECT_EQ(std::to_string(listed[i].id), rows[i][0]);
        EXPECT_EQ(rows[i][1], "7");
        EXPECT_EQ(listed[i].from, rows[i][2]);
        EXPECT_EQ(listed[i].subject, rows[i][3]);
    }
    EXPECT_EQ(rows[0][2], "Ann <ann@example.com>");
    EXPECT_EQ(rows[1][3], "Second");
    EXPECT_EQ(rows[1][4], ".dot first\r\n..two\r\n.\r\nend\r\n");
    // Each receive: one login, the count, each message by number, and no DELE.
    const std::vector<std::string> session = {"USER campaigns@example.com", "PASS ****", "STAT", "RETR 1", "RETR 2",
                                              "QUIT"};
    std::vector<std::string> commands = Commands();
    // CAPA lines are dropped, so the comparison covers only the login, count, retrieval and QUIT.
    commands.erase(std::remove(commands.begin(), commands.end(), "CAPA"), commands.end());
    std::vector<std::string> twice = session;
    twice.insert(twice.end(), session.begin(), session.end());
    EXPECT_EQ(commands, twice);
}

TEST_F(Pop3Test, MessagesStoredAtOneClockReadingKeepTheirOwnIds)
{
    // Both messages get the same timestamp to check that the returned IDs do not depend on the
    // clock reading.
    const TDateTime t = TDateTime::Encode(2024, 3, 4, 5, 6, 7, 0);
    TReceivedMail first, second;
    first.subject = "first";
    second.subject = "second";
    const int a = StoreInboxMessage(7, t, first);
    const int b = StoreInboxMessage(7, t, second);
    EXPECT_NE(a, b);
    for (const auto& row : InboxRows())
        EXPECT_EQ(row[3], row[0] == std::to_string(a) ? "first" : "second") << row[0];
    EXPECT_EQ(InboxRows().size(), 2u);
}

TEST_F(Pop3Test, AMessageThatCannotBeRetrievedEndsTheReceiveThere)
{
    for (int n = 1; n <= 3; ++n)
        WriteFile(maildir + "/" + std::to_string(n) + ".eml", "Subject: m" + std::to_string(n) + "\r\n\r\nx\r\n");
    // The server refuses RETR 2. Message 1 is already stored by then, and message 3 is never asked
    // for.
    auto server = Start(2);
    TReceiveHooks hooks;
    try {
        ReceiveMail(1, Account(server->Port()), hooks);
        FAIL() << "no error";
    } catch (const EPopUnreachable& e) {
        FAIL() << "taken for an unreachable server: " << e.what();
    } catch (const EMailError& e) {
        EXPECT_THAT(e.what(), HasSubstr("-ERR message 2 is locked"));
    }
    const auto rows = InboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][3], "m1");
    // The session still ends with QUIT after the refused RETR.
    EXPECT_THAT(Commands(), AllOf(Not(testing::Contains("RETR 3")), testing::Contains("QUIT")));
}

TEST_F(Pop3Test, AnEmptyMailboxStoresNothing)
{
    auto server = Start();
    TReceiveHooks hooks;
    // With no messages, the client asks for the count, sends no RETR and ends with QUIT.
    ReceiveMail(1, Account(server->Port()), hooks);
    EXPECT_TRUE(InboxRows().empty());
    EXPECT_THAT(Commands(), AllOf(testing::Contains("STAT"), testing::Contains("QUIT"),
                                  Not(testing::Contains(testing::StartsWith("RETR")))));
}

TEST_F(Pop3Test, AWrongPasswordOrASilentServerIsUnreachable)
{
    WriteFile(maildir + "/1.eml", "Subject: x\r\n\r\ny\r\n");
    auto server = Start();
    // Both servers run for the whole loop. The wrong-password case must be classified as
    // unreachable just like a server that never answers.
    auto silent = std::make_unique<TSilentServer>();
    struct {
        const char* name;
        int port;
        std::string password;
        const char* message;
    } cases[] = {
        {"wrong password", server->Port(), "wrong-Tolk5293", "invalid user name or password"},
        {"silent server", silent->Port(), Password, "did not answer in time"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> statuses;
        TReceiveHooks hooks;
        hooks.status = [&](const std::string& s) { statuses.push_back(s); };
        try {
            ReceiveMail(1, Account(c.port, c.password), hooks);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EPopUnreachable& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr(c.message), Not(HasSubstr("Tolk5293")))) << c.name;
        }
        ASSERT_FALSE(statuses.empty());
        // The last status report is an empty string, which clears the status after the failure.
        EXPECT_EQ(statuses.back(), "") << c.name;
    }
    // No case stored anything, although the real server holds one message.
    EXPECT_TRUE(InboxRows().empty());
}

TEST_F(Pop3Test, TheProjectsSettingsNameTheAccount)
{
    TMailAccount a;
    // With no settings the account is incomplete. It stays incomplete with host, port and user
    // set, and becomes complete only once the password is set too.
    EXPECT_FALSE(ReadPop3Account(3, a));
    SetSetting(3, "emailpop", " pop.example.com:1110 ");
    SetSetting(3, "emailpopport", "110");
    SetSetting(3, "emailuser", " u ");
    EXPECT_FALSE(ReadPop3Account(3, a));
    SetSetting(3, "emailpass", " p ");
    ASSERT_TRUE(ReadPop3Account(3, a));
    // Values are trimmed, and the port written in the host box (1110) overrides the port box
    // (110).
    EXPECT_EQ(a.host, "pop.example.com");
    EXPECT_EQ(a.port, 1110);
    EXPECT_EQ(a.user, "u");
    EXPECT_EQ(a.password, "p");
}

TEST_F(MailTest, TheProtocolsTlsPortMeansTlsFromTheFirstByte)
{
    const struct {
        const char* key;  // the host setting; the port setting is its key with "port"
        const char* host;
        const char* port;
        bool implicitTls;
    } cases[] = {
        {"emailsmtp", "smtp.example.com:465", "25", true},
        {"emailsmtp", "smtp.example.com", "465", true},
        {"emailsmtp", "smtp.example.com:587", "465", false},
        {"emailsmtp", "smtp.example.com:995", "25", false},
        {"emailpop", "pop.example.com:995", "110", true},
        {"emailpop", "pop.example.com", "995", true},
        {"emailpop", "pop.example.com", "110", false},
        {"emailpop", "pop.example.com:465", "110", false},
    };
    SetSetting(3, "emailuser", "u");
    SetSetting(3, "emailpass", "p");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.port);
        SetSetting(3, c.key, c.host);
        SetSetting(3, std::string(c.key) + "port", c.port);
        TMailAccount a;
        std::string replyTo;
        // ReadSmtpAccount also fills replyTo, which this test does not check.
        ASSERT_TRUE(std::string(c.key) == "emailpop" ? ReadPop3Account(3, a) : ReadSmtpAccount(3, a, replyTo));
        EXPECT_EQ(a.implicitTls, c.implicitTls);
    }
}

// ---- TLS ------------------------------------------------------------------

// The servers present certificates made by the test; the clients trust only
// those (never the system's store) and verify them as always.
class MailTlsTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        // The client trusts the test's CA file for the whole test. TearDown clears it again before
        // the base restores the timeout.
        SetMailCaFile(certs.trusted);
        fs::create_directory(out);
        fs::create_directory(maildir);
        // One message waits in the mailbox for the POP3 tests.
        WriteFile(maildir + "/1.eml", "From: Ann <ann@example.com>\r\nSubject: Over TLS\r\n\r\nHello\r\n");
    }
    void TearDown() override
    {
        SetMailCaFile("");
        MailTest::TearDown();
    }

    // A server with the certificate `cert`/`key` in TLS `mode`, logging to `log`.
    std::unique_ptr<TChildServer> Start(const char* script, const std::string& cert, const std::string& key,
                                        const char* mode)
    {
        // The log is removed first, so a transcript holds only the lines of the server started
        // last. This matters in loops that start a second server on the same log.
        fs::remove(log);
        std::vector<std::string> args{"--user", User, "--password", Password, "--log", log,
                                      "--tls-cert", cert, "--tls-key", key, mode};
        if (std::string(script) == "smtp_server.py")
            args.insert(args.end(), {"--out", out});
        else
            args.insert(args.end(), {"--maildir", maildir});
        return std::make_unique<TChildServer>(script, args);
    }
    // What the server logged, in order.
    std::vector<std::string> Transcript() { return LogLines(log); }
    TMailAccount TlsAccount(int port, bool implicitTls)
    {
        TMailAccount a = Account(port);
        a.implicitTls = implicitTls;
        return a;
    }

    // The certificates come from a shared TestCertificates() object: trusted is the CA file given
    // to the clients, and cert/key are what a server presents.
    const TTestCertificates& certs = TestCertificates();
    std::string out = folder.Path() + "/out";
    std::string maildir = folder.Path() + "/maildir";
    std::string log = folder.Path() + "/server.log";
};

TEST_F(MailTlsTest, SmtpTakesStartTlsBeforeTheLoginOrTlsFromTheFirstByte)
{
    for (bool implicitTls : {false, true}) {
        SCOPED_TRACE(implicitTls ? "implicit" : "STARTTLS");
        // The STARTTLS server offers AUTH only once TLS is up.
        auto server = Start("smtp_server.py", certs.cert, certs.key, implicitTls ? "--implicit-tls" : "--starttls");
        TOutgoingMail mail;
        mail.to = "a@example.com";
        mail.body = "x";
        SendMail(TlsAccount(server->Port(), implicitTls), mail);

        const auto t = Transcript();
        // A "[tls]" line marks where the handshake finished. A result below t.size() means the
        // line was found.
        const size_t tls = FirstLineStarting(t, "[tls]");
        ASSERT_LT(tls, t.size()) << testing::PrintToString(t);
        if (implicitTls)
            EXPECT_EQ(tls, 0u);
        else
            EXPECT_EQ(FirstLineStarting(t, "STARTTLS"), tls - 1);
        // AUTH, then the login, then MAIL FROM must all come after TLS is up, in that order.
        EXPECT_LT(tls, FirstLineStarting(t, "AUTH LOGIN"));
        EXPECT_LT(FirstLineStarting(t, "AUTH LOGIN"), FirstLineStarting(t, std::string("[login ") + User + "]"));
        EXPECT_LT(FirstLineStarting(t, "[login "), FirstLineStarting(t, "MAIL FROM"));
        EXPECT_LT(FirstLineStarting(t, "MAIL FROM"), t.size());
        EXPECT_EQ(Delivered(out).size(), 1u);
        // The out folder is emptied so the next round's count of one covers only its own delivery.
        fs::remove_all(out);
        fs::create_directory(out);
    }
}

TEST_F(MailTlsTest, ACertificateThatDoesNotVerifyStopsTheSendBeforeTheLogin)
{
    for (const auto& bad : BadCertificates()) {
        SCOPED_TRACE(bad.name);
        auto server = Start("smtp_server.py", bad.cert, bad.key, "--starttls");
        TOutgoingMail mail;
        mail.to = "a@example.com";
        mail.body = "x";
        // No outbox row exists for ID 1 here; only the returned error text is checked.
        const std::string error = SendOutboxMessage(1, 1, Account(server->Port()), mail);
        EXPECT_THAT(error, AllOf(HasSubstr("The certificate of the mail server 127.0.0.1:" +
                                           std::to_string(server->Port()) + " could not be verified"),
                                 HasSubstr("The password was not sent."), Not(HasSubstr("Tolk5293"))));
        const auto transcript = Transcript();
        EXPECT_THAT(transcript, testing::Contains("STARTTLS"));
        // The transcript shows STARTTLS was sent, but no AUTH, login or MAIL followed the failed
        // verification.
        EXPECT_THAT(transcript, Not(testing::Contains(testing::StartsWith("AUTH"))));
        EXPECT_THAT(transcript, Not(testing::Contains(testing::StartsWith("[login"))));
        EXPECT_THAT(transcript, Not(testing::Contains(testing::StartsWith("MAIL"))));
    }
    EXPECT_TRUE(Delivered(out).empty());
}

TEST_F(MailTlsTest, Pop3TakesStlsBeforeTheLoginOrTlsFromTheFirstByte)
{
    const std::vector<std::string> login = {"USER campaigns@example.com", "PASS ****", "STAT", "RETR 1", "QUIT"};
    for (bool implicitTls : {false, true}) {
        SCOPED_TRACE(implicitTls ? "implicit" : "STLS");
        auto server = Start("pop3_server.py", certs.cert, certs.key, implicitTls ? "--implicit-tls" : "--stls");
        ReceiveMail(1, TlsAccount(server->Port(), implicitTls), {});

        // With implicit TLS the handshake comes first and CAPA follows. With STLS the client asks
        // CAPA, upgrades, and asks CAPA again before logging in.
        std::vector<std::string> want = implicitTls ? std::vector<std::string>{"[tls]", "CAPA"}
                                                    : std::vector<std::string>{"CAPA", "STLS", "[tls]", "CAPA"};
        want.insert(want.end(), login.begin(), login.end());
        EXPECT_EQ(PasswordHidden(Transcript()), want);
    }
    // The single message was received in both rounds and never deleted, so the inbox holds two
    // rows.
    EXPECT_EQ(LoadInbox(1).size(), 2u);
}

TEST_F(MailTlsTest, ACertificateThatDoesNotVerifyStopsTheReceiveBeforeTheLogin)
{
    for (const auto& bad : BadCertificates()) {
        SCOPED_TRACE(bad.name);
        auto server = Start("pop3_server.py", bad.cert, bad.key, "--stls");
        std::vector<std::string> statuses;
        TReceiveHooks hooks;
        hooks.status = [&](const std::string& s) { statuses.push_back(s); };
        try {
            ReceiveMail(1, Account(server->Port()), hooks);
            ADD_FAILURE() << "no error";
        } catch (const EPopUnreachable& e) {
            ADD_FAILURE() << "taken for an unreachable server: " << e.what();
        } catch (const EMailCertificateError& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr("The certificate of the mail server 127.0.0.1:" +
                                                  std::to_string(server->Port()) + " could not be verified"),
                                        HasSubstr("The password was not sent.")));
        }
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), "");
        const auto transcript = Transcript();
        EXPECT_THAT(transcript, testing::Contains("STLS"));
        EXPECT_THAT(transcript, Not(testing::Contains(testing::StartsWith("USER"))));
        EXPECT_THAT(transcript, Not(testing::Contains(testing::StartsWith("PASS"))));
        // The raw log file is searched as well, not only the parsed transcript, so the password
        // appears nowhere the server wrote.
        EXPECT_THAT(ReadFile(log), Not(HasSubstr(Password)));
    }
    // No round stored anything, because every receive stopped before the login.
    EXPECT_TRUE(LoadInbox(1).empty());
}

}  // namespace
