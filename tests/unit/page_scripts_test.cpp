#include <gtest/gtest.h>

#include "config/configuration_record.h"
#include "shell/page/page_scripts.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The scripts a page gets, in order, with every placeholder filled in as a
// JavaScript string, however often it appears.
TEST(PageScripts, InOrderWithEveryPlaceholderFilled) {
    auto record = config::build_configuration_record_for_host("plexo.example", {});
    ASSERT_TRUE(record.ok());
    const shell::ScriptContext context{"main", "view \"1\"", "k3y", {"one();", "two();"}};
    auto scripts = shell::build_page_scripts(**record, context);
    ASSERT_TRUE(scripts.ok()) << scripts.error().description;
    ASSERT_EQ(scripts->size(), 5u + 2u + (*record)->page_scripts.size());
    const std::string& metadata = (*scripts)[3];
    EXPECT_EQ(count(metadata, "__WINDOW_LABEL__"), 0u);
    EXPECT_EQ(count(metadata, "\"main\""), 2u);
    EXPECT_EQ(count(metadata, R"("view \"1\"")"), 1u);
    const std::string& core = (*scripts)[4];
    EXPECT_EQ(count(core, "__INVOKE_KEY__"), 0u);
    EXPECT_EQ(count(core, "\"k3y\""), 1u);
    EXPECT_EQ(count(core, "__OS_NAME__") + count(core, "__CONTENT_SCHEME__"), 0u);
    EXPECT_NE((*scripts)[5].find("one();"), std::string::npos);
    EXPECT_NE((*scripts)[6].find("two();"), std::string::npos);

    auto builtin = shell::builtin_plugin_scripts();
    ASSERT_TRUE(builtin.ok()) << builtin.error().description;
    EXPECT_EQ(builtin->size(), 3u);
    for (const auto& script : *builtin) EXPECT_FALSE(script.empty());
}

}  // namespace
