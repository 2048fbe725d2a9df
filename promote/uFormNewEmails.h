#pragma once
// The dialog "New Email": writes one message into the project's Outbox. It
// sends nothing itself; the Outbox's "Send" does.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Queues a message: one outbox row with the texts as given. The status is
// left to the table's default, so the row stands in the Outbox.
void AddOutboxMessage(int profileId, const std::string& toName, const std::string& toEmail,
                      const std::string& subject, const std::string& body);

class TformNewMail : public QDialog {
    Q_OBJECT
public:
    explicit TformNewMail(QWidget* parent = nullptr);
    ~TformNewMail() override;

    QLabel* labelToEmail;
    QLineEdit* editToEmail;
    QLabel* labelToName;
    QLineEdit* editToName;
    QLabel* labelSubject;
    QLineEdit* editSubject;
    QPlainTextEdit* memoBody;
    QPushButton* btnSend;

    // Queues the message and closes, or asks for the destination first. The
    // boxes keep their texts for the next opening.
    void btnSendClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TformNewMail* formNewMail;
