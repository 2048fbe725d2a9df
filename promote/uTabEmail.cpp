// The tab "Create Email Campaigns": the project's Inbox, Outbox and Sent
// Items, receiving by POP3 and sending by SMTP. List rows carry their
// message's ID as caption, and every action finds its row by that ID.
#include "uFormPromote.h"

#include "myListView.h"
#include "uApplication.h"
#include "uDialogs.h"
#include "uFormNewEmails.h"
#include "uMailClient.h"
#include "uPromoteUi.h"
#include "uStrings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTime>

using namespace PromoteUi;

namespace {
// Returns 0 when the main form does not exist.
int ProfileId()
{
    return Main ? Main->ProfileID : 0;
}

// The user's short date, a blank and the long time (without a zone name).
std::string ReceivedText(const TDateTime& value)
{
    int year, month, day, hour, minute, second, msec;
    value.Decode(year, month, day, hour, minute, second, msec);
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Strips the time-zone token. For example, "HH:mm:ss t" becomes "HH:mm:ss". The second remove
    // catches a 't' without a blank before it.
    format.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    // Milliseconds are dropped; the time is rebuilt from the decoded hour, minute and second.
    return ShortDateText(value) + " " + S(locale.toString(QTime(hour, minute, second), format.trimmed()));
}

TMyListview* MailList(QWidget* parent, const char* name, const char* second, const char* third,
                      const std::vector<std::string>& secondSamples = {})
{
    auto* list = Named(new TMyListview(parent), name);
    // Column 0 holds the message ID as text, and MessageIdOf reads it back from there.
    list->AddColumn("Message ID", 80, {"99999"});
    list->AddColumn(second, 140, secondSamples);
    list->AddColumn(third, 180);
    list->AddColumn("Subject", 260);
    list->Loaded();
    list->SetCheckBoxes(true);
    // Single selection means only one body is shown at a time.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QPlainTextEdit* MailMemo(QWidget* parent, const char* name)
{
    auto* memo = Named(new QPlainTextEdit(parent), name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// One mailbox tab: buttons on top, the list over the memo, a status bar.
QSplitter* MailPage(QWidget* tab, std::initializer_list<QPushButton*> buttons, TMyListview* list,
                    QPlainTextEdit* memo, const char* splitterName, QStatusBar* status)
{
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons)
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);
    auto* splitter = Named(new QSplitter(Qt::Vertical, tab), splitterName);
    splitter->addWidget(list);
    splitter->addWidget(memo);
    layout->addWidget(splitter, 1);
    // Sent Items passes null because it has no status bar.
    if (status)
        layout->addWidget(status);
    return splitter;
}

int MessageIdOf(const QTreeWidgetItem* item)
{
    int id = 0;
    // A caption that is empty or not a whole number gives 0.
    return WholeNumber(TMyListview::ItemText(item, 0), id) ? id : 0;
}

// Relisting shows no body: the memo keeps what it holds.
void ClearList(TMyListview* list)
{
    // Only the selection model's signals are blocked, so clearing the list loads no body and the
    // memo keeps its text.
    const QSignalBlocker quiet(list->selectionModel());
    list->clear();
}

void FillOutboxList(TMyListview* list, const std::vector<TOutboxRow>& rows)
{
    ClearList(list);
    // The columns are To (email address), Name and Subject. The row's ID is passed as item data as
    // well.
    for (const auto& row : rows)
        list->AddItem(std::to_string(row.id), {row.toEmail, row.toName, row.subject}, row.id);
}
}  // namespace

void TformPromote::BuildCreateEmailTab()
{
    QWidget* tab = tabCreateEmail;
    auto* layout = new QVBoxLayout(tab);
    AddHeader(layout, tab, "labelEmail", "Email Campaigns",
              "This tool enables you to manage all your email campaigns.");
    pageEmails = Named(new QTabWidget(tab), "pageEmails");
    layout->addWidget(pageEmails, 1);

    tabInbox = AddTab(pageEmails, "tabInbox", "Inbox");
    btnNewEmail = Button(tabInbox, "btnNewEmail", "New Email");
    btnReply = Button(tabInbox, "btnReply", "Reply");
    btnReceive = Button(tabInbox, "btnReceive", "Receive Emails");
    btnInboxDelete = Button(tabInbox, "btnInboxDelete", "Delete Selected");
    // The Received column is sized from sample dates formatted the same way as real rows.
    lvInbox = MailList(tabInbox, "lvInbox", "Received", "From", DateSamples(ReceivedText));
    memoEmailInbox = MailMemo(tabInbox, "memoEmailInbox");
    sbInbox = Named(new QStatusBar(tabInbox), "sbInbox");
    splitterInbox = MailPage(tabInbox, {btnNewEmail, btnReply, btnReceive, btnInboxDelete}, lvInbox, memoEmailInbox,
                             "splitterInbox", sbInbox);

    tabOutbox = AddTab(pageEmails, "tabOutbox", "Outbox");
    btnSend = Button(tabOutbox, "btnSend", "Send");
    btnOutboxDelete = Button(tabOutbox, "btnOutboxDelete", "Delete Selected");
    lvOutbox = MailList(tabOutbox, "lvOutbox", "To", "Name");
    memoOutbox = MailMemo(tabOutbox, "memoOutbox");
    sbOutbox = Named(new QStatusBar(tabOutbox), "sbOutbox");
    splitterOutbox =
        MailPage(tabOutbox, {btnSend, btnOutboxDelete}, lvOutbox, memoOutbox, "splitterOutbox", sbOutbox);

    tabSentItems = AddTab(pageEmails, "tabSentItems", "Sent Items");
    btnSentDelete = Button(tabSentItems, "btnSentDelete", "Delete Selected");
    lvSentItems = MailList(tabSentItems, "lvSentItems", "To", "Name");
    memoSent = MailMemo(tabSentItems, "memoSent");
    splitterSent = MailPage(tabSentItems, {btnSentDelete}, lvSentItems, memoSent, "splitterSent", nullptr);
    pageEmails->setCurrentIndex(0);

    new FormUi::TOnShow(tabInbox, [this] { Guarded([this] { tabInboxShow(); }); });
    new FormUi::TOnShow(tabOutbox, [this] { Guarded([this] { tabOutboxShow(); }); });
    new FormUi::TOnShow(tabSentItems, [this] { Guarded([this] { tabSentItemsShow(); }); });

    // Each button is paired with the member function it runs, and the loop below connects every
    // pair.
    const std::pair<QPushButton*, void (TformPromote::*)()> handlers[] = {
        {btnNewEmail, &TformPromote::btnNewEmailClick},       {btnReply, &TformPromote::btnReplyClick},
        {btnReceive, &TformPromote::btnReceiveClick},         {btnInboxDelete, &TformPromote::btnInboxDeleteClick},
        {btnSend, &TformPromote::btnSendClick},               {btnOutboxDelete, &TformPromote::btnOutboxDeleteClick},
        {btnSentDelete, &TformPromote::btnSentDeleteClick},
    };
    for (const auto& [button, handler] : handlers)
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });

    // The Inbox shows a body when a row becomes selected; the other two on
    // every change, the row left included.
    connect(lvInbox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // Only newly selected indexes count, and only column 0, so each row loads its body
                // once.
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0)
                        Guarded([&] {
                            ShowMessageBody("inbox", MessageIdOf(lvInbox->topLevelItem(index.row())),
                                            memoEmailInbox);
                        });
            });
    for (auto [list, memo] : {std::pair{lvOutbox, memoOutbox}, std::pair{lvSentItems, memoSent}})
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, list = list, memo = memo](const QItemSelection& selected, const QItemSelection& deselected) {
                    // Deselected indexes are handled before selected ones, so on a switch the new
                    // row's body is written last and stays. If a row is only deselected, the memo
                    // shows the body of the row that was left. Sent Items bodies are also read
                    // from "outbox".
                    for (const QItemSelection* part : {&deselected, &selected})
                        for (const QModelIndex& index : part->indexes())
                            if (index.column() == 0)
                                if (QTreeWidgetItem* item = list->topLevelItem(index.row()))
                                    Guarded([&] { ShowMessageBody("outbox", MessageIdOf(item), memo); });
                });
}

// ---- listing ----------------------------------------------------------------

void TformPromote::tabInboxShow()
{
    // The rows are loaded before the list is cleared, so if LoadInbox throws, the old rows stay.
    const auto rows = LoadInbox(ProfileId());
    ClearList(lvInbox);
    for (const auto& row : rows)
        lvInbox->AddItem(std::to_string(row.id), {ReceivedText(row.received), row.from, row.subject}, row.id);
}

void TformPromote::tabOutboxShow()
{
    // Errors here are ignored: the list shows what could be read.
    std::vector<TOutboxRow> rows;
    bool opened = false;
    try {
        // The list is refilled only when the table was opened; otherwise it keeps its previous
        // rows.
        LoadOutbox(ProfileId(), "outbox", rows, opened);
    } catch (const std::exception&) {
    }
    if (opened)
        FillOutboxList(lvOutbox, rows);
}

void TformPromote::tabSentItemsShow()
{
    std::vector<TOutboxRow> rows;
    bool opened = false;
    // Unlike the Outbox, errors here reach the caller's Guarded, and the list is refilled whether
    // or not the table opened.
    LoadOutbox(ProfileId(), "sent", rows, opened);
    FillOutboxList(lvSentItems, rows);
}

void TformPromote::ShowMessageBody(const std::string& table, int messageId, QPlainTextEdit* memo)
{
    std::string body;
    // If no body is found, the memo keeps what it holds.
    if (MessageBody(table, messageId, body))
        memo->setPlainText(Q(body));
}

// ---- receiving ----------------------------------------------------------------

void TformPromote::popStatus(const std::string& text)
{
    SetStatus(sbInbox, text);
}

void TformPromote::smtpStatus(const std::string& text)
{
    SetStatus(sbOutbox, text);
}

void TformPromote::btnReceiveClick()
{
    // The pass of message processing during a receive can deliver a second
    // click; one conversation at a time.
    if (receiving_)
        return;
    TMailAccount account;
    if (!ReadPop3Account(ProfileId(), account)) {
        ShowMessage("Please configure the POP3 options on the Settings page!");
        return;
    }
    ReceiveEmails(account);
}

void TformPromote::ReceiveEmails(const TMailAccount& account)
{
    // Sets receiving_ for the whole receive and clears it on every exit, including an exception.
    struct TBusy {
        bool& flag;
        explicit TBusy(bool& f) : flag(f) { flag = true; }
        ~TBusy() { flag = false; }
    } busy(receiving_);

    TReceiveHooks hooks;
    hooks.status = [this](const std::string& text) { popStatus(text); };
    // Processing events after connecting keeps the window responsive, and this is how a second
    // Receive click can arrive.
    hooks.connected = [] { QCoreApplication::processEvents(); };
    // Each stored message is added to the Inbox as soon as it is stored, not after the whole
    // receive.
    hooks.stored = [this](const TInboxRow& row) {
        lvInbox->AddItem(std::to_string(row.id), {ReceivedText(row.received), row.from, row.subject}, row.id);
    };
    try {
        ReceiveMail(ProfileId(), account, hooks);
    } catch (const EMailCertificateError& e) {
        // Not a network fault: the user has to know which server it was.
        sbInbox->clearMessage();
        ShowMessage(e.what());
    } catch (const EPopUnreachable&) {
        sbInbox->clearMessage();
        ShowMessage("POP server unreachable. Please check your network connection.");
    }
}

// ---- writing and sending ----------------------------------------------------------

namespace {
TformNewMail* NewMailDialog(QWidget* owner)
{
    // Reuses formNewMail when it exists; otherwise a new dialog is created with this form as
    // owner.
    return formNewMail ? formNewMail : new TformNewMail(owner);
}
}

void TformPromote::btnNewEmailClick()
{
    NewMailDialog(this)->exec();
}

void TformPromote::btnReplyClick()
{
    QTreeWidgetItem* row = SelectedRow(lvInbox);
    if (!row)
        return;
    TformNewMail* dialog = NewMailDialog(this);
    // Column 2 is From. The subject gets "RE: " in front, so "Hello" becomes "RE: Hello".
    dialog->editToEmail->setText(Q(TMyListview::ItemText(row, 2)));
    dialog->editSubject->setText(Q("RE: " + TMyListview::ItemText(row, 3)));
    dialog->exec();
}

void TformPromote::btnSendClick()
{
    QTreeWidgetItem* row = SelectedRow(lvOutbox);
    if (!row)
        return;
    TMailAccount account;
    std::string replyTo;
    if (!ReadSmtpAccount(ProfileId(), account, replyTo)) {
        ShowMessage("Please configure the SMTP options on the Settings page!");
        return;
    }
    TOutgoingMail mail;
    mail.from = replyTo;
    // Column 1 is To and column 3 is Subject. The body is whatever the memo holds now, including
    // any edits.
    mail.to = TMyListview::ItemText(row, 1);
    mail.subject = TMyListview::ItemText(row, 3);
    mail.body = S(memoOutbox->toPlainText());
    const std::string error = SendOutboxMessage(ProfileId(), MessageIdOf(row), account, mail,
                                                [this](const std::string& text) { smtpStatus(text); });
    // SendOutboxMessage returns an empty string on success. Progress goes to the Outbox status bar
    // through smtpStatus.
    if (!error.empty())
        ShowMessage("ERROR: " + error);
    // The Outbox is relisted after every attempt, whether it succeeded or failed.
    tabOutboxShow();
}

// ---- deleting ----------------------------------------------------------------

void TformPromote::DeleteCheckedMessages(TMyListview* list, const std::string& table, QPlainTextEdit* memo)
{
    // The list stays disabled while deleting. TEnableAgain turns it back on at any exit, including
    // an exception.
    list->setEnabled(false);
    struct TEnableAgain {
        QWidget* widget;
        ~TEnableAgain() { widget->setEnabled(true); }
    } enableAgain{list};
    std::vector<int> ids;
    // The IDs come from the ticked rows' captions; a caption that is not a number gives ID 0.
    for (int i = 0; i < list->ItemCount(); ++i)
        if (TMyListview::Checked(list->Item(i)))
            ids.push_back(MessageIdOf(list->Item(i)));
    DeleteMessages(table, ProfileId(), ids);
    // The list is matched by identity to choose which mailbox to relist, and anything other than
    // the Inbox or Outbox is treated as Sent Items.
    if (list == lvInbox)
        tabInboxShow();
    else if (list == lvOutbox)
        tabOutboxShow();
    else
        tabSentItemsShow();
    // The memo is cleared because the body it shows may belong to a message that was just deleted.
    memo->clear();
}

void TformPromote::btnInboxDeleteClick()
{
    DeleteCheckedMessages(lvInbox, "inbox", memoEmailInbox);
}

void TformPromote::btnOutboxDeleteClick()
{
    DeleteCheckedMessages(lvOutbox, "outbox", memoOutbox);
}

void TformPromote::btnSentDeleteClick()
{
    // Sent Items are deleted from the "outbox" table, the same table their bodies are read from.
    DeleteCheckedMessages(lvSentItems, "outbox", memoSent);
}
