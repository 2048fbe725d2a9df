// SEO Marvolent: the main module.
#include "uApplication.h"
#include "uDialogs.h"
#include "uForms.h"
#include "uMain.h"
#include "uSingle.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The embedded browser refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    TApplication app(argc, argv);

    TSingleInstance guard(SingleInstanceName);
    if (!guard.Acquire()) {
        // A first copy whose main thread is busy must not hang this one.
        guard.ActivateFirstCopy(3000);
        ShowInformation(nullptr, AnotherInstanceMessage);
        return 0;
    }

    try {
        CreateForms();
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        DestroyForms();
        return 1;
    }
    guard.Listen([] {
        if (Main)
            Main->WMActivateInstance();
    });
    Main->show();
    int rc = ApplicationTerminated() ? 0 : app.exec();
    DestroyForms();
    return rc;
}
