#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>

#include "config/configuration_record.h"
#include "main_loop_fixture.h"
#include "shell/app/app.h"
#include "util/owned_source.h"

namespace {

// A plug-in that, like a hand-off arriving while the program ends, still
// reaches the shell's windows when it goes.
class UsesTheShell : public shell::Plugin {
public:
    explicit UsesTheShell(bool& reached) : reached_(reached) {}
    ~UsesTheShell() override {
        if (app_) reached_ = !app_->window_ops().has_window("main");
    }
    std::string name() const override { return "uses-the-shell"; }
    util::Result<void> initialize(shell::App& app) override {
        app_ = &app;
        return util::success();
    }

private:
    bool& reached_;
    shell::App* app_ = nullptr;
};

class FailsToStart : public shell::Plugin {
public:
    std::string name() const override { return "fails"; }
    util::Result<void> initialize(shell::App&) override { return util::Error{"broken"}; }
};

// Needs a display: the end-to-end suite runs it under its X server.
TEST(DisplayAppBuild, AFailedBuildReleasesThePlugInsBeforeTheShellTheyUse) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(shell::App::init_toolkit().ok());
    auto record = config::build_configuration_record_for_host("plexo.example", {});
    ASSERT_TRUE(record.ok());
    bool reached = false;
    shell::AppBuilder builder;
    builder.add_plugin(std::make_unique<UsesTheShell>(reached));
    builder.add_plugin(std::make_unique<FailsToStart>());
    auto app = shell::App::build(std::move(builder), record.value());
    ASSERT_FALSE(app.ok());
    EXPECT_EQ(app.error().description, "plugin fails failed to initialize: broken");
    EXPECT_TRUE(reached);
}

// The signals that end the run are watched while the application lives, and
// not after: one that comes later finds no application to close.
TEST(DisplayAppBuild, ASignalAfterTheApplicationWentFindsNothing) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(shell::App::init_toolkit().ok());
    testing_support::MainLoop loop(testing_support::MainLoop::Context::Global);
    auto record = config::build_configuration_record_for_host("plexo.example", {});
    ASSERT_TRUE(record.ok());
    auto app = shell::App::build(shell::AppBuilder{}, record.value());
    ASSERT_TRUE(app.ok()) << app.error().description;
    // While one watch is left, GLib keeps its handler and SIGTERM does not end the test.
    int seen = 0;
    auto witness = util::OwnedSource::unix_signal(SIGTERM, [&] { ++seen; });
    app.value().reset();
    raise(SIGTERM);
    EXPECT_TRUE(loop.run_until([&] { return seen > 0; }));
    loop.run_ready();
    EXPECT_EQ(seen, 1);
}

}  // namespace
