// Test main for widget tests: one application object, offscreen by default.
#include "uApplication.h"
#include "uBrowser.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitEmbeddedBrowser();  // section forms hold embedded browsers
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
