/*
 * Implements the "New Email" dialog and the helper that stores one message as an outbox row.
 * Building the dialog registers it in the global formNewMail, and destruction clears that pointer
 * only if it still points at this dialog. Send requires a destination address that is not blank
 * once trimmed. It then writes the row under the main window's profile, or profile 0 when there is
 * no main window, and closes the dialog with accept.
 */
#include "uFormNewEmails.h"

#include "uApplication.h"
#include "uDatabase.h"
#include "uDialogs.h"
#include "uFormUi.h"
#include "uHelper.h"
#include "uMain.h"
#include "uQtText.h"
#include "uStrings.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TformNewMail* formNewMail = nullptr;

// Opens the outbox table of the program database, appends one row with the five given values and
// posts it. Nothing is checked or trimmed here, so an empty name, subject or body is stored as it
// is. Refresh runs after Post so the cursor reads the table again.
void AddOutboxMessage(int profileId, const std::string& toName, const std::string& toEmail,
                      const std::string& subject, const std::string& body)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "outbox");
    t.Insert();
    t.FieldByName("profile_id").SetAsInteger(profileId);
    t.FieldByName("mess_toname").SetAsString(toName);
    t.FieldByName("mess_toemail").SetAsString(toEmail);
    t.FieldByName("mess_subject").SetAsString(subject);
    t.FieldByName("mess_body").SetAsString(body);
    t.Post();
    t.Refresh();
}

using FormUi::Named;

// The dialog is modal, starts at 500 by 534, and stacks three labelled lines above a body editor
// that never wraps and always shows both scroll bars.
TformNewMail::TformNewMail(QWidget* parent) : QDialog(parent)
{
    formNewMail = this;
    setObjectName("formNewMail");
    setWindowTitle("New Email");
    setModal(true);
    resize(500, 534);

    labelToEmail = Named(new QLabel("To Email:", this), "labelToEmail");
    editToEmail = Named(new QLineEdit(this), "editToEmail");
    labelToName = Named(new QLabel("To Name:", this), "labelToName");
    editToName = Named(new QLineEdit(this), "editToName");
    labelSubject = Named(new QLabel("Subject:", this), "labelSubject");
    editSubject = Named(new QLineEdit(this), "editSubject");
    memoBody = Named(new QPlainTextEdit(this), "memoBody");
    memoBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoBody->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnSend = Named(new QPushButton("Send", this), "btnSend");

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(labelToEmail, 0, 0);
    grid->addWidget(editToEmail, 0, 1);
    grid->addWidget(labelToName, 1, 0);
    grid->addWidget(editToName, 1, 1);
    grid->addWidget(labelSubject, 2, 0);
    grid->addWidget(editSubject, 2, 1);
    layout->addLayout(grid);
    layout->addWidget(memoBody, 1);
    layout->addWidget(btnSend, 0, Qt::AlignRight);

    connect(btnSend, &QPushButton::clicked, this, [this] { Guarded([this] { btnSendClick(); }); });
}

// Another dialog may have registered itself since this one was built; only the registered dialog
// clears the global.
TformNewMail::~TformNewMail()
{
    if (formNewMail == this)
        formNewMail = nullptr;
}

// Centres the frame on the primary screen's available area on every showing, after the base class
// has run its own show handling. Without a primary screen the dialog stays where it is.
void TformNewMail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Only the address is tested, and only after trimming. The stored texts are the raw box contents,
// so spaces around the address are kept.
void TformNewMail::btnSendClick()
{
    if (Trim(S(editToEmail->text())).empty()) {
        ShowMessage("Please compete the destination email!");
        return;
    }
    AddOutboxMessage(Main ? Main->ProfileID : 0, S(editToName->text()), S(editToEmail->text()),
                     S(editSubject->text()), S(memoBody->toPlainText()));
    accept();
}
