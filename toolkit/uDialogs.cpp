#include "uDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

const char* const ApplicationTitle = "SEO Marvolent";

namespace {
TDialogResponder g_responder;

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool Answered(TDialogRequest::Kind kind, const std::string& caption, const std::string& text,
              bool& answer, std::string& value)
{
    if (!g_responder)
        return false;
    answer = g_responder(TDialogRequest{kind, caption, text}, value);
    return true;
}

QWidget* DefaultOwner()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}
}

void SetDialogResponder(TDialogResponder responder)
{
    g_responder = std::move(responder);
}

void ShowMessage(const std::string& text)
{
    bool answer;
    std::string value;
    if (Answered(TDialogRequest::Message, ApplicationTitle, text, answer, value))
        return;
    QMessageBox::information(DefaultOwner(), ApplicationTitle, Q(text), QMessageBox::Ok);
}

void ShowInformation(QWidget* owner, const std::string& text)
{
    bool answer;
    std::string value;
    if (Answered(TDialogRequest::Information, "Information", text, answer, value))
        return;
    QMessageBox::information(owner ? owner : DefaultOwner(), "Information", Q(text), QMessageBox::Ok);
}

bool ConfirmYesNo(const std::string& text)
{
    bool answer;
    std::string value;
    if (Answered(TDialogRequest::Confirm, "Confirm", text, answer, value))
        return answer;
    return QMessageBox::question(DefaultOwner(), "Confirm", Q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    bool answer;
    std::string typed = value;
    if (Answered(TDialogRequest::Input, caption, prompt, answer, typed)) {
        if (answer)
            value = typed;
        return answer;
    }
    bool ok = false;
    QString text = QInputDialog::getText(DefaultOwner(), Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
    if (ok)
        value = text.toStdString();
    return ok;
}

void ShowErrorMessage(const std::string& text)
{
    bool answer;
    std::string value;
    if (Answered(TDialogRequest::Error, ApplicationTitle, text, answer, value))
        return;
    QMessageBox::critical(DefaultOwner(), ApplicationTitle, Q(text), QMessageBox::Ok);
}

bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& folder)
{
    bool answer;
    std::string chosen = folder;
    if (Answered(TDialogRequest::Folder, title, folder, answer, chosen)) {
        if (answer)
            folder = chosen;
        return answer;
    }
    QString path = QFileDialog::getExistingDirectory(owner ? owner : DefaultOwner(), Q(title), Q(folder));
    if (path.isEmpty())
        return false;
    folder = path.toStdString();
    return true;
}
