/*
 * Shows the application's message, question, input, folder and file boxes, each first offered to
 * the responder set by SetDialogResponder. Answered tells whether a responder took the request.
 * Only when none is set is a Qt box built, owned by the given widget or else by the active modal
 * widget or active window. The filter helpers turn the "Name|patterns" form into Qt's and pick the
 * extension that a saved bare name gets, for the real dialog and for a responder's answer alike.
 */
#include "uDialogs.h"

#include "FastStringFuncs.h"
#include "uQtText.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>
#include <vector>

const char* const ApplicationTitle = "SEO Marvolent";

namespace {
// Empty until SetDialogResponder is called; once set, it answers every request and no box is
// shown.
TDialogResponder g_responder;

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
    // A modal dialog already open wins over the main window, so the new box stacks above it; when
    // both are null the box has no owner.
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

QMessageBox::StandardButton RunBox(QMessageBox::Icon icon, QWidget* owner, const QString& caption,
                                   const std::string& text, QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, Q(text), buttons, owner);
    // Server replies and page text end up here: they must not style the box
    // or put links into it.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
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
    RunBox(QMessageBox::Information, DefaultOwner(), ApplicationTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowInformation(QWidget* owner, const std::string& text)
{
    bool answer;
    std::string value;
    if (Answered(TDialogRequest::Information, "Information", text, answer, value))
        return;
    RunBox(QMessageBox::Information, owner ? owner : DefaultOwner(), "Information", text, QMessageBox::Ok, QMessageBox::Ok);
}

bool ConfirmYesNo(const std::string& text)
{
    bool answer;
    std::string value;
    if (Answered(TDialogRequest::Confirm, "Confirm", text, answer, value))
        return answer;
    // Only Yes counts, so any other way of closing the box reads as No.
    return RunBox(QMessageBox::Question, DefaultOwner(), "Confirm", text, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::No) == QMessageBox::Yes;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    bool answer;
    // The responder works on a copy, so a No leaves the caller's value as it was.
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
    RunBox(QMessageBox::Critical, DefaultOwner(), ApplicationTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& folder)
{
    bool answer;
    std::string chosen = folder;
    // The preselected folder goes to the responder both as the request's text and in `chosen`.
    if (Answered(TDialogRequest::Folder, title, folder, answer, chosen)) {
        if (answer)
            folder = chosen;
        return answer;
    }
    QString path = QFileDialog::getExistingDirectory(owner ? owner : DefaultOwner(), Q(title), Q(folder));
    // An empty path is how the Qt folder picker reports a cancel.
    if (path.isEmpty())
        return false;
    folder = path.toStdString();
    return true;
}

std::string QtFileFilter(const std::string& filter)
{
    // Splits at every bar and keeps empty fields, so "A|*.a|B|*.b" gives four parts.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out;
    // Parts go in name and pattern pairs, and an odd last part is dropped. "HTML files
    // (*.html)|*.html|All files (*.*)|*.*" becomes "HTML files (*.html);;All files (*)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& name = parts[i];
        const std::string& windowsPatterns = parts[i + 1];
        std::string patterns = windowsPatterns;
        // Windows separates patterns with ";", Qt with blanks; "*.*" there is every file.
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        std::string qtPatterns;
        size_t pos = 0;
        while (pos < patterns.size()) {
            size_t end = patterns.find(' ', pos);
            std::string one = patterns.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            // Empty pieces from doubled separators are skipped.
            if (!one.empty())
                qtPatterns += (qtPatterns.empty() ? "" : " ") + (one == "*.*" ? std::string("*") : one);
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
        // Qt reads the patterns from the last parentheses of the entry.
        std::string entry = name;
        const std::string shown = "(" + windowsPatterns + ")";
        // A name that already shows its own patterns, such as "All files (*.*)", loses them so
        // that Qt gets one list; a name that shows anything else keeps it.
        if (entry.size() >= shown.size() && entry.compare(entry.size() - shown.size(), shown.size(), shown) == 0)
            entry.resize(entry.size() - shown.size());
        while (!entry.empty() && entry.back() == ' ')
            entry.pop_back();
        if (!out.empty())
            out += ";;";
        out += (entry.empty() ? "" : entry + " ") + "(" + qtPatterns + ")";
    }
    return out;
}

std::string DefaultSuffix(const std::string& filter)
{
    std::string suffix;
    const std::vector<std::string> fields = SplitByChar(filter, '|');
    // Odd fields hold the patterns, separated by ";".
    for (size_t field = 1; field < fields.size(); field += 2) {
        for (std::string pattern : SplitByChar(fields[field], ';')) {
            pattern.erase(0, pattern.find_first_not_of(' '));
            pattern.erase(pattern.find_last_not_of(' ') + 1);
            if (pattern.empty() || pattern == "*" || pattern == "*.*")
                continue;
            // Anything other than a plain "*.ext", such as "*.htm?" or "report.txt", means no
            // single suffix can be chosen.
            if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
                pattern.find_first_of("*?[", 2) != std::string::npos)
                return {};
            const std::string extension = pattern.substr(2);
            // The same extension twice is accepted; a different second one, as in "*.htm;*.html",
            // gives ''.
            if (!suffix.empty() && suffix != extension)
                return {};
            suffix = extension;
        }
    }
    return suffix;
}

std::string WithDefaultSuffix(const std::string& fileName, const std::string& suffix)
{
    // Only '/' splits segments. "my.dir/page" gets the suffix; "page.txt" and a name ending in '/'
    // do not.
    const size_t slash = fileName.rfind('/');
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (suffix.empty() || name.empty() || name.find('.') != std::string::npos)
        return fileName;
    return fileName + "." + suffix;
}

namespace {
bool FileDialog(TDialogRequest::Kind kind, QWidget* owner, const std::string& title, const std::string& filter,
                std::string& fileName)
{
    const bool saving = kind == TDialogRequest::SaveFile;
    // Open dialogs get no suffix, so their chosen name comes back as given.
    const std::string suffix = saving ? DefaultSuffix(filter) : std::string();
    bool answer;
    std::string chosen = fileName;
    if (Answered(kind, title, filter, answer, chosen)) {
        // OK without a file name chooses nothing, as in the real dialog.
        if (!answer || chosen.empty())
            return false;
        // A responder's name gets the suffix that the real dialog would have added.
        fileName = WithDefaultSuffix(chosen, suffix);
        return true;
    }
    QFileDialog dialog(owner ? owner : DefaultOwner(), Q(title), Q(fileName), Q(QtFileFilter(filter)));
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog adds it before it asks about replacing a file of that name.
    dialog.setDefaultSuffix(Q(suffix));
    // Cancel, or acceptance with nothing selected, leaves fileName unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return false;
    fileName = path.toStdString();
    return true;
}
}

bool OpenFileDialog(QWidget* owner, const std::string& title, const std::string& filter, std::string& fileName)
{
    return FileDialog(TDialogRequest::OpenFile, owner, title, filter, fileName);
}

bool SaveFileDialog(QWidget* owner, const std::string& title, const std::string& filter, std::string& fileName)
{
    return FileDialog(TDialogRequest::SaveFile, owner, title, filter, fileName);
}
