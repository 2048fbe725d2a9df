#include "uApplication.h"

#include "uDialogs.h"
#include "uHelper.h"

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
        ShowErrorMessage("Unknown error");
    }
    return false;
}

void HandleException(const std::exception& e)
{
    DebugLog(std::string("Unhandled error: ") + e.what());
    ShowErrorMessage(e.what());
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
