// Test main for widget tests: one application object, on the platform the
// program was built for.
#include "TestSession.h"
#include "uApplication.h"
#include "uBrowser.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TakeTestSession(SEOMV_TEST_PLATFORM, argv);
    InitEmbeddedBrowser();  // section forms hold embedded browsers
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
