/*
 * A fixed-size tool dialog that shows the captcha page in an embedded browser and takes the code
 * the user types, together with the desktop TKeywordSession that opens it. The constructor
 * registers the dialog in the global formCapt, and the destructor clears formCapt only while it
 * still points at that dialog. AskCaptchaCode fills captchaHtml_ through CaptchaHtml and runs the
 * dialog modally; the queued FormShow writes the page once the dialog is visible, and done empties
 * it again on the way out.
 */
#include "uFormCaptcha.h"

#include "uBrowser.h"
#include "uDialogs.h"
#include "uFormUi.h"
#include "uMain.h"
#include "uPageAnalysis.h"
#include "uPageAnalysisView.h"
#include "uQtText.h"
#include "uStrings.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformCapt* formCapt = nullptr;

using FormUi::Named;

TformCapt::TformCapt(QWidget* parent) : QDialog(parent)
{
    // Set here, so the session can create the dialog with a bare new and reach it through
    // formCapt.
    formCapt = this;
    setObjectName("formCapt");
    setWindowTitle("Enter Code");
    setWindowFlag(Qt::Tool, true);
    setFixedSize(290, 224);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);

    panelMain = Named(new QWidget(this), "panelMain");
    panelMain->setFixedHeight(120);
    auto* panelLayout = new QVBoxLayout(panelMain);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // Our own page with an image from the service: nothing in it needs scripts.
    dirweb = Named(new TWebBrowser(panelMain, false), "dirweb");
    panelLayout->addWidget(dirweb);
    layout->addWidget(panelMain);

    editCode = Named(new QLineEdit(this), "editCode");
    QFont big = editCode->font();
    big.setPixelSize(19);
    editCode->setFont(big);
    layout->addWidget(editCode);

    labelCaseSensitive = Named(new QLabel("(case sensitive)", this), "labelCaseSensitive");
    labelCaseSensitive->setStyleSheet("color: red; font-weight: bold;");
    labelCaseSensitive->setAlignment(Qt::AlignHCenter);
    layout->addWidget(labelCaseSensitive);

    btnOK = Named(new QPushButton("OK", this), "btnOK");
    btnOK->setDefault(true);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // A document must exist before the first paste.
    dirweb->Navigate("about:blank");
}

TformCapt::~TformCapt()
{
    if (formCapt == this)
        formCapt = nullptr;
}

void TformCapt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The paste waits for the browser in a local event loop; run inside the
    // dialog's own loop, a quick OK during that wait still ends the dialog.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Skipped when the dialog has already closed before the queued call ran.
            if (isVisible())
                FormShow();
        },
        Qt::QueuedConnection);
}

void TformCapt::FormShow()
{
    WriteHtmlToBrowser(dirweb, JoinReportLines(captchaHtml_), true);
    editCode->setFocus();
}

void TformCapt::done(int result)
{
    // The page is dropped before the base class ends the dialog, so each opening needs a freshly
    // built page.
    FormClose();
    QDialog::done(result);
}

void TformCapt::FormClose()
{
    captchaHtml_.clear();
    // Frees the vector's storage as well, since the dialog lives for the whole run.
    captchaHtml_.shrink_to_fit();
}

TKeywordSession DesktopKeywordSession(TKeywordHttpClient& client, int& formId)
{
    TKeywordSession session;
    session.Client = &client;
    session.FormId = &formId;
    session.ShowMessage = [](const std::string& text) { ShowMessage(text); };
    session.ProcessMessages = [] { QCoreApplication::processEvents(); };
    session.AskCaptchaCode = [](const std::string& imageUrl) {
        // Created on first use with the main window as parent, which then owns it.
        if (!formCapt)
            new TformCapt(Main);
        // Cleared so the code typed for an earlier captcha is not returned again.
        formCapt->editCode->clear();
        BuildCaptchaPage(formCapt->CaptchaHtml(), imageUrl);
        formCapt->exec();
        // The typed text is returned whichever way the dialog was closed.
        return S(formCapt->editCode->text());
    };
    return session;
}
