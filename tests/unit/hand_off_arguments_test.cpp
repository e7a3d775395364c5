#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "single_instance/single_instance_plugin.h"

namespace {

// A second launch sends main()'s whole vector, program name first; D-Bus
// strings must be UTF-8, so a byte sequence that is not arrives repaired.
TEST(HandOffArguments, WholeVectorRepairedToUtf8) {
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> sent;
    } cases[] = {
        {{"dorrant"}, {"dorrant"}},
        {{"/usr/bin/dorrant", "--extra", "", "t\xc3\xa9st"},
         {"/usr/bin/dorrant", "--extra", "", "t\xc3\xa9st"}},
        {{"dorrant", "a\xff" "b"}, {"dorrant", "a\xef\xbf\xbd" "b"}},
    };
    for (auto& c : cases) {
        const int argc = static_cast<int>(c.argv.size());
        c.argv.push_back(nullptr);
        EXPECT_EQ(single_instance::argument_vector_for_bus(argc, c.argv.data()), c.sent);
    }
}

// argc counts, and a null entry ends the vector early.
TEST(HandOffArguments, NoMoreThanArgcEntries) {
    struct Case {
        int argc;
        std::vector<const char*> argv;
        std::vector<std::string> sent;
    } cases[] = {
        {1, {"dorrant", "--extra", nullptr}, {"dorrant"}},
        {0, {"dorrant", nullptr}, {}},
        {3, {"dorrant", nullptr, "--extra"}, {"dorrant"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(single_instance::argument_vector_for_bus(c.argc, c.argv.data()), c.sent) << c.argc;
}

// The directory a second launch reports: its own, or "" when it has none
// that a D-Bus string can carry (removed, or not UTF-8).
TEST(HandOffArguments, OwnWorkingDirectory) {
    const std::string before = std::filesystem::current_path().string();
    char scratch_template[] = "/tmp/hand-off-cwd-XXXXXX";
    ASSERT_NE(mkdtemp(scratch_template), nullptr);
    const std::string scratch = scratch_template;
    const struct {
        std::string directory;
        bool removed;
        bool reported;
    } cases[] = {
        {scratch + "/plain", false, true},
        {scratch + "/t\xc3\xa9st", false, true},
        {scratch + "/bad\xff", false, false},
        {scratch + "/gone", true, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mkdir(c.directory.c_str(), 0700), 0) << c.directory;
        ASSERT_EQ(chdir(c.directory.c_str()), 0) << c.directory;
        if (c.removed) {
            ASSERT_EQ(rmdir(c.directory.c_str()), 0);
        }
        EXPECT_EQ(single_instance::own_working_directory(), c.reported ? c.directory : "")
            << c.directory;
        ASSERT_EQ(chdir(before.c_str()), 0);
        if (!c.removed) rmdir(c.directory.c_str());
    }
    rmdir(scratch.c_str());
}

}  // namespace
