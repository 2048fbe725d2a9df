#pragma once
// The captcha dialog of the keyword research: shows the service's image in
// an embedded browser and takes the code the user reads from it. It exists
// for the whole run; only the keyword request shows it.
#include "uFindOvertureKeywords.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TWebBrowser;

class TformCapt : public QDialog {
    Q_OBJECT
public:
    explicit TformCapt(QWidget* parent = nullptr);
    ~TformCapt() override;

    QWidget* panelMain;
    TWebBrowser* dirweb;
    QLineEdit* editCode;
    QLabel* labelCaseSensitive;
    QPushButton* btnOK;

    // The page shown when the dialog opens (BuildCaptchaPage fills it).
    std::vector<std::string>& CaptchaHtml() { return captchaHtml_; }

    void FormShow();
    void FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::string> captchaHtml_;
};

extern TformCapt* formCapt;

// The session of the desktop program: messages in plain boxes, the captcha
// asked in formCapt (created with the main window as owner when missing),
// queued window messages let through before each wait. `formId` is the id
// the Keyword Research tab keeps for the run.
TKeywordSession DesktopKeywordSession(TKeywordHttpClient& client, int& formId);
