#pragma once
// Small widget helpers shared by the Maintain section's tab files.
#include "uApplication.h"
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

inline void SetSectionBarEnabled(bool on)
{
    if (Main && Main->panelLeft)
        Main->panelLeft->setEnabled(on);
}

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

inline QWidget* AddTab(QTabWidget* pages, const char* name, const char* caption)
{
    auto* tab = Named(new QWidget(pages), name);
    pages->addTab(tab, caption);
    return tab;
}

// The top of every tab: a picture, a bold title and one line of explanation.
inline QVBoxLayout* AddHeader(QWidget* tab, const QString& prefix, const char* title, const char* line)
{
    return AddTabHeader(tab, prefix, title, line, QStyle::SP_DirLinkIcon, 48);
}

inline QLabel* BuddyLabel(QWidget* parent, const char* name, const char* caption, QWidget* buddy)
{
    auto* label = Named(new QLabel(caption, parent), name);
    label->setBuddy(buddy);
    return label;
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

inline QStatusBar* StatusBar(QWidget* parent, const char* name)
{
    auto* bar = Named(new QStatusBar(parent), name);
    bar->setSizeGripEnabled(false);
    return bar;
}

inline void SetStatus(QStatusBar* bar, const std::string& text)
{
    bar->showMessage(Q(text));
}

}  // namespace maintain_ui
