#include "uApplication.h"

#include "uDialogs.h"
#include "uHelper.h"

#include <QScopedValueRollback>

#include <exception>

namespace {
bool g_terminated = false;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window title that is not
    // exactly it, and the titles must read as they are set.
    setApplicationName(ApplicationTitle);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Exceptions must not unwind through Qt's event loop.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        ReportUnhandled("Unknown error");
    }
    return false;
}

void HandleException(const std::exception& e)
{
    ReportUnhandled(e.what());
}

namespace {
bool g_errorBoxUp = false;
}

void ReportUnhandled(const std::string& text)
{
    DebugLog("Unhandled error: " + text);
    // An error box runs its own event loop, which goes on delivering events;
    // a failure that repeats with each of them (a database that refuses every
    // write while results pour in) would stack box upon box. One at a time.
    if (g_errorBoxUp)
        return;
    const QScopedValueRollback<bool> boxUp(g_errorBoxUp, true);
    ShowErrorMessage(text);
}

void TerminateApplication()
{
    g_terminated = true;
    QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return g_terminated;
}

void ResetApplicationTerminated()
{
    g_terminated = false;
}
