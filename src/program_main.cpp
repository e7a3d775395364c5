// The program proper, loaded by the launcher (main.cpp) when no running
// instance takes the launch.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "config/configuration_record.h"
#include "shell/app/app.h"
#include "single_instance/single_instance_plugin.h"
#include "util/startup_trace.h"
#include "window_state/window_state_plugin.h"

namespace {

// "Casement could not be started."
constexpr const char* kStartupFailure = "Casement uygulamasi baslatilamadi";
constexpr size_t kRecordThreadStack = 8 * 1024 * 1024;

// Brings the main window forward when a later launch hands over to us. Runs
// on the bus client's thread; the window operations post to the main loop and
// it never waits for them. A window the page hid is shown again: with no tray,
// launching the program is the only way back to it. The later launch's token
// lets the window take the focus from the program that has it.
void hand_off(shell::App& app, const std::vector<std::string>&, const std::string&,
              const shell::ActivationToken& token) {
    shell::WindowOps& ops = app.window_ops();
    if (!ops.has_window("main")) return;
    (void)ops.show("main");
    (void)ops.present("main", token);
}

struct RecordThread {
    std::optional<util::Result<std::shared_ptr<const config::ConfigurationRecord>>> result;
    config::AssetSet assets;
};

void* build_record(void* data) {
    auto* job = static_cast<RecordThread*>(data);
    job->result.emplace(config::build_configuration_record(std::move(job->assets)));
    return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int dorrant_program_main(int argc, char** argv,
                                                                          const char* session_startup_id) {
    util::trace_stage("program");
    shell::AppBuilder builder;
    builder.set_session_startup_id(session_startup_id ? session_startup_id : "");
    builder.add_plugin(std::make_unique<single_instance::SingleInstancePlugin>(
        hand_off, single_instance::argument_vector_for_bus(argc, argv)));
    builder.add_plugin(
        std::make_unique<window_state::WindowStatePlugin>(window_state::StoreSettings{}));

    // The record is built on a thread of its own with an explicit 8 MiB stack.
    RecordThread job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kRecordThreadStack);
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, build_record, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(started));
        return 101;
    }
    pthread_setname_np(thread, "build-context");
    // GTK starts while the record is built; the record shares nothing with it.
    auto toolkit = shell::App::init_toolkit();
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        std::fputs("the generated context failed while being created\n", stderr);
        std::fflush(stderr);
        std::_Exit(101);
    }
    util::trace_stage("record");
    if (!toolkit) {
        std::fprintf(stderr, "Failed to initialize gtk backend!: %s\n",
                     toolkit.error().description.c_str());
        return 101;
    }

    auto app = shell::App::build(std::move(builder), std::move(job.result->value()));
    if (!app) {
        std::fprintf(stderr, "%s: %s\n", kStartupFailure, app.error().description.c_str());
        return 101;
    }
    shell::App::run(std::move(app).value());
}
