// The tab "Create Email Campaigns" and the New Email dialog, against an SMTP
// and a POP3 server on 127.0.0.1.
#include "ChildServer.h"
#include "ListViewReaders.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "TestCertificates.h"
#include "myListView.h"
#include "uDatabase.h"
#include "uFormNewEmails.h"
#include "uFormPromote.h"
#include "uHelper.h"
#include "uMailClient.h"
#include "uMain.h"
#include "uSettings.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Tests the promote form's email tab and its New Email dialog by clicking their buttons and
// checking lists, memos, database rows and the message texts collected by dialogs.Texts(). Each
// test gets a fresh temporary database, folder and project profile, and writes that profile's mail
// settings before it clicks anything. SMTP and POP3 servers run as child processes on 127.0.0.1.
// The SMTP server leaves delivered messages as numbered JSON files in the folder. The POP3 server
// serves .eml files from a maildir.
const char* const User = "campaigns@example.com";
const char* const Password = "Tolk5293secret";

// Opens the outbox table afresh on each call and reads one column of the row with this ID. It
// returns "<gone>" when no row has the ID, so a missing row cannot be mistaken for an empty field.
std::string OutboxField(int id, const char* column)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "outbox");
    return t.Locate("ID", static_cast<int64_t>(id)) ? t.FieldByName(column).AsString() : "<gone>";
}

class MailFormTest : public ::testing::Test {
protected:
    // A 2-second mail timeout makes failed connections end quickly, and TearDown restores 60. The
    // main timer is stopped so it fires nothing during a test. The dialog is created only while
    // the global formNewMail is null, and the form is passed to its constructor.
    void SetUp() override
    {
        SetMailTimeout(2);
        main = new TMain;
        main->Timer->stop();
        main->ProfileID = profile;
        form = new TformPromote;
        if (!formNewMail)
            new TformNewMail(form);
    }
    // The form is deleted before main, the reverse of the order in which they were built.
    void TearDown() override
    {
        delete form;
        delete main;
        SetMailTimeout(60);
    }

    // The port goes into the host string, while emailsmtpport is set to a different value, 25.
    // Tests of a failed login pass a wrong password here.
    void UseSmtp(int port, const std::string& password = Password)
    {
        SetSetting(profile, "emailsmtp", "127.0.0.1:" + std::to_string(port));  // the port in the host box wins
        SetSetting(profile, "emailsmtpport", "25");
        SetSetting(profile, "emailuser", User);
        SetSetting(profile, "emailpass", password);
        SetSetting(profile, "emailreplyto", "me@example.com");
    }
    // Unlike SMTP, the POP3 port has its own setting and the host is given bare.
    void UsePop3(int port)
    {
        SetSetting(profile, "emailpop", "127.0.0.1");
        SetSetting(profile, "emailpopport", std::to_string(port));
        SetSetting(profile, "emailuser", User);
        SetSetting(profile, "emailpass", Password);
    }
    // Runs `act` while the modal New Email dialog is open, then closes it.
    void WhileDialogOpen(std::function<void()> act)
    {
        // The zero-delay timer fires once the modal dialog's own event loop is running. The lambda
        // then reads or acts on the open dialog and rejects it if it is still visible, so the
        // click that opened it returns.
        QTimer::singleShot(0, [act] {
            act();
            if (formNewMail->isVisible())
                formNewMail->reject();
        });
    }
    // The tests rely on setting the current item to fill the matching memo.
    void Select(TMyListview* list, int row) { list->setCurrentItem(list->Item(row)); }

    // Members are initialised in declaration order, so db exists before profile's initialiser
    // calls AddProjectRow on the database file.
    TTempDatabase db;
    TTempFolder folder;
    TScriptedDialogs dialogs;
    int profile = AddProjectRow(GetDatabaseFileName(), "Mail project");
    TMain* main = nullptr;
    TformPromote* form = nullptr;
};

// Checks the tab order, the object names and titles, that Inbox is shown first, each list's four
// columns and checkboxes, and the dialog's 500x534 size.
TEST_F(MailFormTest, TheTabHasThreeMailboxes)
{
    ASSERT_EQ(form->pageEmails->count(), 3);
    const char* tabs[][2] = {{"tabInbox", "Inbox"}, {"tabOutbox", "Outbox"}, {"tabSentItems", "Sent Items"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->pageEmails->widget(i)->objectName().toStdString(), tabs[i][0]);
        EXPECT_EQ(form->pageEmails->tabText(i).toStdString(), tabs[i][1]);
    }
    EXPECT_EQ(form->pageEmails->currentWidget(), form->tabInbox);
    // The inbox's second and third columns are Received and From, while the outbox and sent items
    // show To and Name.
    for (auto [list, second, third] : {std::tuple{form->lvInbox, "Received", "From"},
                                       std::tuple{form->lvOutbox, "To", "Name"},
                                       std::tuple{form->lvSentItems, "To", "Name"}}) {
        ASSERT_EQ(list->columnCount(), 4);
        EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Message ID");
        EXPECT_EQ(list->headerItem()->text(1).toStdString(), second);
        EXPECT_EQ(list->headerItem()->text(2).toStdString(), third);
        EXPECT_EQ(list->headerItem()->text(3).toStdString(), "Subject");
        EXPECT_TRUE(list->CheckBoxes());
    }
    EXPECT_EQ(formNewMail->width(), 500);
    EXPECT_EQ(formNewMail->height(), 534);
}

// An address of spaces only is refused with the message shown, spelling included. A padded address
// appears trimmed in the list but is stored in the table with its spaces.
TEST_F(MailFormTest, TheDialogQueuesAMessageAndKeepsItsTexts)
{
    auto& d = *formNewMail;
    d.editToEmail->setText("   ");
    d.btnSend->click();
    EXPECT_THAT(dialogs.Texts(), ElementsAre("Please compete the destination email!"));

    d.editToEmail->setText(" ann@example.com ");
    d.editToName->setText("Ann");
    d.editSubject->setText("Link exchange");
    d.memoBody->setPlainText("Hello Ann,\nlet us swap links.");
    d.btnSend->click();
    form->tabOutboxShow();
    ASSERT_EQ(form->lvOutbox->ItemCount(), 1);
    // The ID is assigned by the database, so it is read from column 0 of the list.
    const int id = std::stoi(TMyListview::ItemText(form->lvOutbox->Item(0), 0));
    EXPECT_THAT(Rows(form->lvOutbox)[0], ElementsAre(std::to_string(id), "ann@example.com", "Ann", "Link exchange"));
    EXPECT_EQ(OutboxField(id, "mess_toemail"), " ann@example.com ");  // stored as typed
    EXPECT_EQ(OutboxField(id, "mess_status"), "outbox");
    EXPECT_EQ(d.editSubject->text().toStdString(), "Link exchange");  // never cleared
}

// Because base-class members are built first, folder.Path() already exists when the server is
// started with it.
class MailFormSmtpTest : public MailFormTest {
protected:
    TChildServer smtp{"smtp_server.py", {"--user", User, "--password", Password, "--out", folder.Path()}};

    // Adds an outbox row, reloads the list and returns the ID of the last row, the one just added.
    int Queue(const std::string& to)
    {
        AddOutboxMessage(profile, "Ann", to, "Link exchange", "stored body");
        form->tabOutboxShow();
        return std::stoi(TMyListview::ItemText(form->lvOutbox->Item(form->lvOutbox->ItemCount() - 1), 0));
    }
};

// What is sent is the memo as edited, not the stored body, and that stored body stays unchanged in
// the table. The comma-separated To becomes two recipients. The row becomes "sent", leaves the
// outbox list and shows its stored body under Sent Items.
TEST_F(MailFormSmtpTest, SendingTheSelectedMessageMovesItToSentItems)
{
    UseSmtp(smtp.Port());
    const int id = Queue("ann@example.com, bob@example.org");
    Select(form->lvOutbox, 0);
    EXPECT_EQ(form->memoOutbox->toPlainText().toStdString(), "stored body");
    form->memoOutbox->setPlainText("edited body");
    form->btnSend->click();

    EXPECT_TRUE(dialogs.Texts().empty());
    // 1.json is the first message the server received.
    const std::string delivered = ReadFile(folder.Path() + "/1.json");
    EXPECT_THAT(delivered, HasSubstr(R"("rcpt_tos": ["ann@example.com", "bob@example.org"])"));
    EXPECT_THAT(delivered, HasSubstr("edited body"));
    EXPECT_EQ(OutboxField(id, "mess_body"), "stored body");
    EXPECT_EQ(OutboxField(id, "mess_status"), "sent");
    EXPECT_EQ(form->lvOutbox->ItemCount(), 0);
    EXPECT_EQ(form->memoOutbox->toPlainText().toStdString(), "edited body");
    form->tabSentItemsShow();
    ASSERT_EQ(form->lvSentItems->ItemCount(), 1);
    Select(form->lvSentItems, 0);
    EXPECT_EQ(form->memoSent->toPlainText().toStdString(), "stored body");
}

// The wrong password shares "Tolk5293" with the real one, so checking that fragment shows neither
// password appears in the error text. The row stays "outbox" and the server writes no file.
TEST_F(MailFormSmtpTest, AFailedSendShowsTheReplyAndStaysInTheOutbox)
{
    UseSmtp(smtp.Port(), "wrong-Tolk5293");
    const int id = Queue("ann@example.com");
    // Ticked but not selected: nothing happens.
    TMyListview::SetChecked(form->lvOutbox->Item(0), true);
    form->btnSend->click();
    EXPECT_TRUE(dialogs.Texts().empty());

    Select(form->lvOutbox, 0);
    form->btnSend->click();
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_THAT(dialogs.Texts()[0], testing::StartsWith("ERROR: 535"));
    EXPECT_THAT(dialogs.Texts()[0], testing::Not(HasSubstr("Tolk5293")));
    EXPECT_EQ(OutboxField(id, "mess_status"), "outbox");
    EXPECT_EQ(form->lvOutbox->ItemCount(), 1);
    EXPECT_FALSE(fs::exists(folder.Path() + "/1.json"));
}

// No mail settings are written and no server runs. Send and Receive each name their own missing
// options, in click order.
TEST_F(MailFormTest, MissingSettingsAreNamedBeforeAnyServerIsAsked)
{
    AddOutboxMessage(profile, "", "ann@example.com", "s", "b");
    form->tabOutboxShow();
    Select(form->lvOutbox, 0);
    form->btnSend->click();
    form->btnReceive->click();
    EXPECT_THAT(dialogs.Texts(), ElementsAre("Please configure the SMTP options on the Settings page!",
                                             "Please configure the POP3 options on the Settings page!"));
}

// The constructor body writes two messages into the maildir. The second has a bare From and no
// Subject header.
class MailFormPop3Test : public MailFormTest {
protected:
    MailFormPop3Test()
    {
        fs::create_directory(maildir);
        std::ofstream(maildir + "/1.eml") << "From: Ann <ann@example.com>\r\nSubject: Hello\r\n\r\nFirst body\r\n";
        std::ofstream(maildir + "/2.eml") << "From: bob@example.org\r\n\r\nSecond body\r\n";
    }
    // Declared before pop3 so it is already set when the server's arguments are built.
    std::string maildir = folder.Path() + "/maildir";
    TChildServer pop3{"pop3_server.py",
                      {"--user", User, "--password", Password, "--maildir", maildir, "--log", folder.Path() + "/log"}};
};

// The nested click, fired while the first receive processes events, adds nothing: one receive
// gives 2 rows. A second receive fetches both messages again, making 4 rows whose IDs are all
// distinct.
TEST_F(MailFormPop3Test, EachReceiveAddsEveryMessageWithItsOwnId)
{
    UsePop3(pop3.Port());
    // A click that arrives during the receive's pass of message processing.
    QTimer::singleShot(0, [&] { form->btnReceive->click(); });
    form->btnReceive->click();
    ASSERT_EQ(form->lvInbox->ItemCount(), 2);
    form->btnReceive->click();
    ASSERT_EQ(form->lvInbox->ItemCount(), 4);

    std::set<std::string> ids;
    for (const auto& row : Rows(form->lvInbox))
        ids.insert(row[0]);
    EXPECT_EQ(ids.size(), 4u);
    auto rows = Rows(form->lvInbox);
    // Row 0's From keeps the display name, and row 1's Subject is empty because that message had
    // none.
    EXPECT_EQ(rows[0][2], "Ann <ann@example.com>");
    EXPECT_EQ(rows[1][3], "");
    // The list as received equals the list as read back from the table.
    form->tabInboxShow();
    EXPECT_EQ(Rows(form->lvInbox), rows);

    Select(form->lvInbox, 1);
    EXPECT_EQ(form->memoEmailInbox->toPlainText().toStdString(), "Second body");

    // Reply fills To and Subject of the dialog, which keeps them.
    Select(form->lvInbox, 0);
    std::string seenTo, seenSubject;
    WhileDialogOpen([&] {
        seenTo = formNewMail->editToEmail->text().toStdString();
        seenSubject = formNewMail->editSubject->text().toStdString();
    });
    // Reply copies the whole From text into To and prefixes the subject with "RE: ". The dialog
    // keeps that subject when it is next opened with New Email.
    form->btnReply->click();
    EXPECT_EQ(seenTo, "Ann <ann@example.com>");
    EXPECT_EQ(seenSubject, "RE: Hello");
    WhileDialogOpen([&] { seenSubject = formNewMail->editSubject->text().toStdString(); });
    form->btnNewEmail->click();
    EXPECT_EQ(seenSubject, "RE: Hello");

    // Ticks choose what is deleted; the memo is emptied.
    TMyListview::SetChecked(form->lvInbox->Item(0), true);
    TMyListview::SetChecked(form->lvInbox->Item(3), true);
    form->btnInboxDelete->click();
    EXPECT_THAT(Rows(form->lvInbox), ElementsAre(rows[1], rows[2]));
    EXPECT_TRUE(form->memoEmailInbox->toPlainText().isEmpty());
    EXPECT_TRUE(form->lvInbox->isEnabled());
}

// A certificate that does not verify is no network fault: the user is told
// which server it was, in the same way for receiving and sending.
TEST_F(MailFormTest, AServerWhoseCertificateDoesNotVerifyIsNamed)
{
    // The CA file trusts one certificate, while both servers present another and switch to TLS
    // with STLS or STARTTLS. The CA file is reset before the assertions, so a failing ASSERT
    // cannot skip the reset.
    const TTestCertificates& certs = TestCertificates();
    SetMailCaFile(certs.trusted);
    const std::string maildir = folder.Path() + "/maildir";
    fs::create_directory(maildir);
    TChildServer pop3{"pop3_server.py",
                      {"--user", User, "--password", Password, "--maildir", maildir, "--log", folder.Path() + "/log",
                       "--tls-cert", certs.untrustedCert, "--tls-key", certs.untrustedKey, "--stls"}};
    TChildServer smtp{"smtp_server.py",
                      {"--user", User, "--password", Password, "--out", folder.Path(), "--tls-cert",
                       certs.untrustedCert, "--tls-key", certs.untrustedKey, "--starttls"}};
    UsePop3(pop3.Port());
    UseSmtp(smtp.Port());
    form->sbInbox->showMessage("old text");
    form->btnReceive->click();
    AddOutboxMessage(profile, "", "ann@example.com", "s", "b");
    form->tabOutboxShow();
    Select(form->lvOutbox, 0);
    form->btnSend->click();
    SetMailCaFile("");

    // The receive text names the POP3 server, while the send text names the SMTP server with an
    // "ERROR: " prefix. The old status text is cleared and no message is added.
    ASSERT_EQ(dialogs.Texts().size(), 2u);
    EXPECT_THAT(dialogs.Texts()[0], testing::StartsWith("The certificate of the mail server 127.0.0.1:" +
                                                        std::to_string(pop3.Port()) + " could not be verified"));
    EXPECT_THAT(dialogs.Texts()[1], testing::StartsWith("ERROR: The certificate of the mail server 127.0.0.1:" +
                                                        std::to_string(smtp.Port()) + " could not be verified"));
    EXPECT_TRUE(form->sbInbox->currentMessage().isEmpty());
    EXPECT_EQ(form->lvInbox->ItemCount(), 0);
}

TEST_F(MailFormTest, AnUnreachablePopServerIsReported)
{
    // The status bar is pre-filled so the test can show that a failed receive clears it.
    UsePop3(1);  // nothing listens on port 1
    form->sbInbox->showMessage("old text");
    form->btnReceive->click();
    EXPECT_THAT(dialogs.Texts(), ElementsAre("POP server unreachable. Please check your network connection."));
    EXPECT_TRUE(form->sbInbox->currentMessage().isEmpty());
    EXPECT_EQ(form->lvInbox->ItemCount(), 0);
}

}  // namespace
