#include <gtest/gtest.h>
#include <glib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/launch_environment.h"
#include "shell/window/acceleration.h"

namespace {

// Sets variables for one test and puts the process environment back after.
class Environment {
public:
    void set(const char* name, const char* value) {
        remember(name);
        if (value) g_setenv(name, value, TRUE);
        else g_unsetenv(name);
    }
    void remember(const char* name) {
        if (saved_.count(name)) return;
        const char* value = g_getenv(name);
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) g_setenv(name.c_str(), value->c_str(), TRUE);
            else g_unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

TEST(LaunchEnvironment, AutomationOnlyWhenAskedForWithTrue) {
    const struct {
        const char* value;
        bool automation;
    } cases[] = {{"true", true}, {nullptr, false}, {"", false}, {"1", false}, {"TRUE", false},
                 {"true ", false}};
    for (const auto& c : cases) {
        Environment env;
        env.set("CASEMENT_AUTOMATION", c.value);
        EXPECT_EQ(shell::automation_requested(), c.automation) << (c.value ? c.value : "unset");
    }
}

// The inspector's server goes unless automation asked for it; without a
// render node the web view is told to draw without DMA-BUF.
TEST(LaunchEnvironment, PreparedForWhatTheMachineHas) {
    for (const char* automation : {static_cast<const char*>(nullptr), "true"}) {
        Environment env;
        env.set("CASEMENT_AUTOMATION", automation);
        env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222");
        env.set("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223");
        env.set("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
        env.set("LIBGL_ALWAYS_SOFTWARE", nullptr);
        env.remember("DBUS_SESSION_BUS_ADDRESS");
        shell::prepare_launch_environment();
        const bool kept = automation != nullptr;
        EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr, kept);
        EXPECT_EQ(g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr, kept);
        const bool software = !kept && !has_render_node();
        EXPECT_EQ(g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr, software);
    }
}

// A render node is a renderD* device; a card alone (a display without a
// render node, as under some virtual machines' drivers) is none.
TEST(LaunchEnvironment, RenderNodesAreTheRenderDevicesOfTheDriDirectory) {
    const struct {
        std::vector<std::string> entries;
        bool render_node;
    } cases[] = {
        {{}, false},
        {{"card0"}, false},
        {{"card0", "renderD128"}, true},
        {{"renderD129", "card1"}, true},
        {{"by-path", "xrenderD128"}, false},
    };
    for (const auto& c : cases) {
        const std::filesystem::path dri = std::filesystem::temp_directory_path() /
                                          ("dri-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dri);
        std::filesystem::create_directory(dri);
        for (const auto& entry : c.entries) std::ofstream(dri / entry).put('\n');
        EXPECT_EQ(shell::has_render_node(dri.c_str()), c.render_node) << c.entries.size();
        std::filesystem::remove_all(dri);
    }
    EXPECT_FALSE(shell::has_render_node("/nonexistent/dri"));
}

TEST(LaunchEnvironment, AccelerationFollowsTheRenderNodes) {
    Environment env;
    env.set("LIBGL_ALWAYS_SOFTWARE", nullptr);
    EXPECT_EQ(shell::detect_acceleration(false),
              has_render_node() ? shell::Acceleration::EngineDefault : shell::Acceleration::Never);
    EXPECT_EQ(shell::detect_acceleration(true), shell::Acceleration::EngineDefault);
}

}  // namespace
