#pragma once
// Small widget helpers shared by the Maintain section's tab files.
#include "uApplication.h"
#include "uFormUi.h"
#include "uMain.h"
#include "uQtText.h"
#include "uStrings.h"
#include "uTabHeader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

namespace maintain_ui {

inline std::string Trimmed(const QLineEdit* box)
{
    return Trim(S(box->text()));
}

inline int ProfileId()
{
    return Main ? Main->ProfileID : 0;
}

using ::SetSectionBarEnabled;

using FormUi::Named;
using FormUi::AddTab;
using FormUi::StatusBar;
using FormUi::SetStatus;
using FormUi::TOnShow;

// The top of every tab: a picture, a bold title and one line of explanation.
// A folder being filled, for link categories and the link directory: the
// style has it in large sizes and in colour, where its link pictures are a
// 16-pixel folder or a pale page that reads as a missing image.
inline QVBoxLayout* AddHeader(QWidget* tab, const QString& prefix, const char* title, const char* line)
{
    return AddTabHeader(tab, prefix, title, line, QStyle::SP_FileDialogNewFolder, 48);
}

inline QLabel* BuddyLabel(QWidget* parent, const char* name, const char* caption, QWidget* buddy)
{
    auto* label = Named(new QLabel(caption, parent), name);
    label->setBuddy(buddy);
    return label;
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = FormUi::Button(parent, name, caption);
    button->setAutoDefault(false);
    return button;
}

}  // namespace maintain_ui
