#pragma once
// Runs a test's body in a process of its own: the test program started again,
// running only that test. For what a process claims once (the program's
// session bus). The body's failures fail the test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

template <typename Body>
void in_own_process(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The child's failures are printed to standard output, which the
            // parent does not show; its standard error it does.
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            body();
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace testing_support
