#include <gtest/gtest.h>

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

}  // namespace
