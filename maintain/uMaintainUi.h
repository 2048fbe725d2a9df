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
// The style's folder-link picture exists at 16 pixels only; this one comes
// in larger sizes.
inline QVBoxLayout* AddHeader(QWidget* tab, const QString& prefix, const char* title, const char* line)
{
    return AddTabHeader(tab, prefix, title, line, QStyle::SP_FileLinkIcon, 48);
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
