// SEO Marvolent: the main module.
#include "uApplication.h"
#include "uBrowser.h"
#include "uDatabaseFile.h"
#include "uDialogs.h"
#include "uForms.h"
#include "uHttp.h"
#include "uMain.h"
#include "uSingle.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    InitHttp();             // before any thread
    InitEmbeddedBrowser();  // before the application object

    TApplication app(argc, argv);

    TSingleInstance guard(SingleInstanceName);
    switch (guard.Acquire()) {
    case TSingleInstance::Acquired:
        break;
    case TSingleInstance::NoLock:
        // Two copies on one database would overwrite each other's work.
        ShowMessage("SEO Marvolent cannot make sure that only one copy of it runs. " + guard.ErrorText());
        return 1;
    case TSingleInstance::AnotherCopy:
        // A first copy whose main thread is busy must not hang this one.
        guard.ActivateFirstCopy(3000);
        ShowInformation(nullptr, AnotherInstanceMessage);
        return 0;
    }

    // Only now, with the lock held, can no import of another copy be under way.
    RemoveImportLeftovers();
    // A database that other users can read gives away the FTP and mail
    // passwords in it.
    NarrowDatabaseFileModes();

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
    // Workers may still sit in a download or a pause; they hold everything they
    // use, and ending the process here ends them without running static
    // destructors under their feet. Nothing is left unwritten: every database
    // write is already committed and the forms saved their state above.
    std::fflush(nullptr);
    ::_exit(rc);
}
