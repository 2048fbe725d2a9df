// Test main for the sections that hold an embedded browser: the browser must
// be set up before the application object, and the download library before
// any thread.
#include "TestSession.h"
#include "uApplication.h"
#include "uBrowser.h"
#include "uHttp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TakeTestSession(SEOMV_TEST_PLATFORM, argv);
    InitHttp();
    InitEmbeddedBrowser();
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
