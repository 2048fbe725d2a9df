#pragma once
// Small building blocks every section form uses for its tabs: widgets named
// after their component, tab pages, status and progress bars.
#include "uQtText.h"

#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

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

// Shows the bar at 0 of `steps`; a range of 0..0 would turn it into a busy
// indicator, so it is never below 1.
inline void StartProgress(QProgressBar* bar, int steps)
{
    bar->setRange(0, std::max(steps, 1));
    bar->setValue(0);
    bar->show();
}

inline void StepIt(QProgressBar* bar)
{
    bar->setValue(bar->value() + 1);
}

inline void SetStatus(QStatusBar* bar, const std::string& text)
{
    bar->showMessage(Q(text));
}

// Runs a handler each time the widget (a tab) is shown by the program: also
// the tab in front when the form is first shown, which no tab change signals;
// not when the window system shows it again after a restore.
class TOnShow : public QObject {
public:
    TOnShow(QWidget* watched, std::function<void()> handler) : QObject(watched), handler_(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Show && !event->spontaneous())
            handler_();
        return false;
    }

private:
    std::function<void()> handler_;
};

}  // namespace FormUi
