#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "main_loop_fixture.h"
#include "shell/threads/main_thread.h"
#include "shell/window/gtk/gtk_window_ops.h"

namespace {

// Needs a display: the end-to-end suite runs it under its X server.
TEST(DisplayWindowOps, ShowRevealsTheWindowAndLeavesItsChildrenAsTheyAre) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    shell::main_thread::start();
    shell::WindowRegistry registry;
    auto window = std::make_unique<shell::ShellWindow>();
    window->label = "main";
    window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // As after a crash: the message is shown, the web view hidden.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* web_view = gtk_label_new("web view");
    GtkWidget* message = gtk_label_new("The page stopped working.");
    gtk_container_add(GTK_CONTAINER(window->window), box);
    gtk_box_pack_start(GTK_BOX(box), web_view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), message, TRUE, TRUE, 0);
    // web_view gets no such call: GTK 3 child widgets start hidden, so a show() built on
    // gtk_widget_show_all() would reveal it and fail the test.
    gtk_widget_show(box);
    gtk_widget_show(message);
    // Fetched before the move into the registry, which leaves window null.
    GtkWidget* toplevel = GTK_WIDGET(window->window);
    registry.insert(std::move(window));
    shell::GtkWindowOps ops(registry, [](const std::string&) {});

    // The second round shows a window that has already been hidden once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ops.show("main").ok());
        EXPECT_TRUE(gtk_widget_get_visible(toplevel));
        EXPECT_TRUE(gtk_widget_get_visible(message));
        EXPECT_FALSE(gtk_widget_get_visible(web_view));
        ASSERT_TRUE(ops.hide("main").ok());
        EXPECT_FALSE(gtk_widget_get_visible(toplevel));
    }
    registry.remove("main");
}

// maximize() takes three idle steps, which use the operations and their
// registry: steps still waiting when those go must not run.
TEST(DisplayWindowOps, MaximizeStepsStillWaitingGoWithTheOperations) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    testing_support::MainLoop loop(testing_support::MainLoop::Context::Global);
    shell::main_thread::start();
    GtkWidget* toplevel = nullptr;
    {
        auto registry = std::make_unique<shell::WindowRegistry>();
        auto window = std::make_unique<shell::ShellWindow>();
        window->label = "main";
        window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        toplevel = GTK_WIDGET(g_object_ref(window->window));
        window->resizable = false;
        gtk_window_set_resizable(window->window, FALSE);
        registry->insert(std::move(window));
        auto ops = std::make_unique<shell::GtkWindowOps>(*registry, [](const std::string&) {});
        ASSERT_TRUE(ops->maximize("main").ok());  // on the main thread: the steps are queued now
        ops.reset();
        registry.reset();
    }
    loop.run_ready();
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(toplevel)));
    g_object_unref(toplevel);
}

}  // namespace
