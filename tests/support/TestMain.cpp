// Test main for programs without widgets.
#include "TestSession.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TakeTestSession(SEOMV_TEST_PLATFORM, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
