// Maintain section, tab "Upload Links To Site": the local links folder copied
// to the user's web server over FTP, on the main thread with a live log.
#include "uFormMaintain.h"

#include "uDialogs.h"
#include "uMaintainUi.h"
#include "uSettings.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>

using namespace maintain_ui;

// Builds one upload button and a read-only log that never wraps. The FTP object's status and
// progress callbacks go to ftpStatus and ftpWork, so the log updates during the upload.
void TformMaintain::BuildUploadTab()
{
    QWidget* tab = tabFTPUpload;
    auto* layout = AddHeader(tab, "FTPUpload", "Upload Links Directory To Your Website",
                             "Use this tool to automatically upload link files to your website.");
    btnUpload = Button(tab, "btnUpload", "Upload Files");
    layout->addWidget(btnUpload, 0, Qt::AlignLeft);
    memoUpload = Named(new QPlainTextEdit(tab), "memoUpload");
    memoUpload->setReadOnly(true);
    memoUpload->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memoUpload, 1);

    ftp.OnStatus = [this](const std::string& status) { ftpStatus(status); };
    ftp.OnWork = [this] { ftpWork(); };
    connect(btnUpload, &QPushButton::clicked, this, [this] { Guarded([this] { btnUploadClick(); }); });
}

// Reads the five FTP settings of the current profile, trimmed; any empty one stops the upload with
// a message. The upload then runs synchronously on this thread.
void TformMaintain::btnUploadClick()
{
    // Window messages run during the upload; a second one must not start
    // inside the first.
    if (uploading_)
        return;
    const int id = ProfileId();
    const std::string server = Trim(GetSetting(id, "ftpserver"));
    const std::string user = Trim(GetSetting(id, "ftpuser"));
    const std::string password = Trim(GetSetting(id, "ftppass"));
    const std::string remoteFolder = Trim(GetSetting(id, "ftpremotedir"));
    const std::string localFolder = Trim(GetSetting(id, "locallinksdir"));
    if (server.empty() || user.empty() || password.empty() || remoteFolder.empty() || localFolder.empty()) {
        ShowMessage("Please configure the uploading options on the Settings page!");
        return;
    }
    uploading_ = true;
    btnUpload->setEnabled(false);
    // A scope guard. Its destructor clears uploading_ and re-enables the button whether
    // UploadLinkPages returns or throws.
    struct TIdleAgain {
        TformMaintain* form;
        ~TIdleAgain()
        {
            form->uploading_ = false;
            form->btnUpload->setEnabled(true);
        }
    } idleAgain{this};
    UploadLinkPages(
        ftp, [this](const std::string& line) { memoUpload->appendPlainText(Q(line)); }, server, user, password,
        localFolder, remoteFolder);
}

// Appends each status line and processes pending events, so the log repaints while the upload
// blocks the main thread. The same event processing can deliver a second click, which uploading_
// turns away.
void TformMaintain::ftpStatus(const std::string& status)
{
    memoUpload->appendPlainText(Q(status));
    QCoreApplication::processEvents();
}

// Processes pending events during transfer progress without writing to the log.
void TformMaintain::ftpWork()
{
    QCoreApplication::processEvents();
}
