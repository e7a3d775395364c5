#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "util/startup_trace.h"
#include "util/user_dirs.h"

namespace {

// The real lookups behind the injected ones: the process environment and
// the user database.
TEST(ProcessLookups, EnvironmentGivesSetVariablesOnly) {
    const auto env = util::process_environment();
    setenv("DORRANT_LOOKUP_TEST", "/some/where", 1);
    EXPECT_EQ(env("DORRANT_LOOKUP_TEST"), std::optional<std::string>("/some/where"));
    setenv("DORRANT_LOOKUP_TEST", "", 1);
    EXPECT_EQ(env("DORRANT_LOOKUP_TEST"), std::optional<std::string>(""));
    unsetenv("DORRANT_LOOKUP_TEST");
    EXPECT_EQ(env("DORRANT_LOOKUP_TEST"), std::nullopt);
}

TEST(ProcessLookups, UserDatabaseGivesTheUsersHome) {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir) GTEST_SKIP() << "no user database entry for this user";
    EXPECT_EQ(util::user_database_home()(), std::optional<std::string>(entry->pw_dir));
}

// Without the launcher's timestamp nothing is traced, and nothing is written.
TEST(ProcessLookups, StartupTraceIsOffWithoutALaunchTime) {
    if (std::getenv("CASEMENT_TRACE_T0")) GTEST_SKIP() << "CASEMENT_TRACE_T0 is set";
    EXPECT_FALSE(util::startup_trace_enabled());
    testing::internal::CaptureStderr();
    util::trace_stage("stage");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
