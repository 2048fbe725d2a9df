#pragma once
// Small building blocks every section form uses for its tabs: widgets named
// after their component, tab pages, status and progress bars.
#include "uQtText.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

#include <string>

namespace FormUi {

template <class T>
inline T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QPushButton(caption, parent), name);
}

inline QWidget* AddTab(QTabWidget* pages, const char* name, const char* caption)
{
    auto* tab = Named(new QWidget(pages), name);
    pages->addTab(tab, caption);
    return tab;
}

inline QStatusBar* StatusBar(QWidget* parent, const char* name)
{
    auto* bar = Named(new QStatusBar(parent), name);
    bar->setSizeGripEnabled(false);
    return bar;
}

// Hidden until a job shows it, counting 0..100 until the job sets its range.
inline QProgressBar* ProgressBar(QWidget* parent, const char* name)
{
    auto* bar = Named(new QProgressBar(parent), name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->hide();
    return bar;
}

inline void StepIt(QProgressBar* bar)
{
    bar->setValue(bar->value() + 1);
}

inline void SetStatus(QStatusBar* bar, const std::string& text)
{
    bar->showMessage(Q(text));
}

}  // namespace FormUi
