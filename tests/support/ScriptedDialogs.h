#pragma once
// Stands in for the person at the screen: records every box the code shows
// and answers questions from a script.
#include "uDialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class TScriptedDialogs {
public:
    TScriptedDialogs();
    ~TScriptedDialogs();

    // Queues the answer to the next Confirm or Input request; `meanwhile`
    // runs while that question is open, before it is answered.
    void Answer(bool ok, const std::string& text = "", std::function<void()> meanwhile = {});
    std::vector<std::string> Texts() const;
    const std::vector<TDialogRequest>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }

private:
    std::vector<TDialogRequest> shown_;
    struct TAnswer {
        bool ok;
        std::string text;
        std::function<void()> meanwhile;
    };
    std::deque<TAnswer> answers_;
};

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
template <class Pred>
bool WaitUntil(Pred done, int ms = 5000);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class Pred>
bool WaitUntil(Pred done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}
