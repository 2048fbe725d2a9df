#pragma once
// The modal boxes through which the system tells the user things and asks
// questions. Tests put a responder in place of the person at the screen.
#include <functional>
#include <string>

class QWidget;

extern const char* const ApplicationTitle;  // "SEO Marvolent"

// Plain message box with the application title and an OK button.
void ShowMessage(const std::string& text);
// Box owned by a form, caption "Information", OK button.
void ShowInformation(QWidget* owner, const std::string& text);
// Caption "Confirm", question icon, Yes and No; true only for Yes.
bool ConfirmYesNo(const std::string& text);
// Input box with a caption, a prompt and a default; false when cancelled.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The default error handler's box: the application title and the message.
void ShowErrorMessage(const std::string& text);
// The folder picker: `folder` holds the preselected folder on entry and the
// chosen one on return; false (folder unchanged) when cancelled.
bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& folder);
// Open and save file dialogs. `filter` is in the "Name|*.x|Name|*.y" form;
// `fileName` holds the preselected file on entry and the chosen one on
// return; false (fileName unchanged) when cancelled. When the filter names
// one extension, the save dialog adds it to a name typed without one.
bool OpenFileDialog(QWidget* owner, const std::string& title, const std::string& filter, std::string& fileName);
bool SaveFileDialog(QWidget* owner, const std::string& title, const std::string& filter, std::string& fileName);
// The one extension a filter names besides "*.*" ("html" for
// "HTML files (*.html)|*.html|All files (*.*)|*.*"); '' when it names none
// or several.
std::string DefaultSuffix(const std::string& filter);
// The name with "." + suffix added when its last path segment has no dot.
std::string WithDefaultSuffix(const std::string& fileName, const std::string& suffix);
// That filter in Qt's form, "Name (*.x);;Name (*.y)"; "*.*" matches every file.
std::string QtFileFilter(const std::string& filter);

struct TDialogRequest {
    enum Kind { Message, Information, Confirm, Input, Error, Folder, OpenFile, SaveFile };
    Kind kind;
    std::string caption;
    std::string text;
};

// Answers a request instead of showing it: the return value is the answer to
// Confirm and Input (true = Yes / OK); for Input `value` holds the default on
// entry and the typed text on return (Folder likewise: the chosen folder).
// OpenFile and SaveFile carry the title as caption, the filter as text, and
// answer like Folder with the chosen file.
using TDialogResponder = std::function<bool(const TDialogRequest& request, std::string& value)>;
void SetDialogResponder(TDialogResponder responder);
