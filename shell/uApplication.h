#pragma once
#include <QApplication>

#include <exception>
#include <string>

// The application object. An exception that reaches the event loop is shown
// by the default handler (a box with the application title and the message)
// and the program goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Ends the program: every running event loop, nested modal ones included, is
// told to exit. Terminated() reports whether that has been asked.
void TerminateApplication();
bool ApplicationTerminated();
void ResetApplicationTerminated();  // for tests that end the program more than once

// The default handler: shows the message of an exception that nothing caught.
// While its box is up, further errors go to the debug log only.
void HandleException(const std::exception& e);
void ReportUnhandled(const std::string& text);

// Runs a handler; its error goes to the default handler here rather than
// unwinding through Qt's signal code.
template <class F>
void Guarded(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}
