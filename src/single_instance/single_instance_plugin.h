#pragma once
// The "single-instance" plug-in: one running instance per session. The first
// instance owns a well-known name on the session bus and serves
// ExecuteCallback; a later launch calls it with its argv and working
// directory, then ends with status 0 before any window exists.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/plugin.h"
#include "shell/window/activation_token.h"
#include "hand_over/bus_names.h"
#include "hand_over/hand_over.h"

namespace single_instance {

// Called for every hand-off, on the bus client's thread. It must not wait for
// the main thread. `token` is what the later launch's launcher gave it, sent
// ahead with Activate from the same connection; empty from peers that send
// none.
using HandOffCallback = std::function<void(shell::App& app, const std::vector<std::string>& argv,
                                           const std::string& cwd,
                                           const shell::ActivationToken& token)>;

class SingleInstancePlugin : public shell::Plugin {
public:
    // Takes this launch's token from the environment (take_launch_token), so
    // construct it before the toolkit starts. `argv` is this process's
    // argument vector, as argument_vector_for_bus() gives it.
    SingleInstancePlugin(HandOffCallback callback, std::vector<std::string> argv);
    ~SingleInstancePlugin() override;

    std::string name() const override { return "single-instance"; }
    util::Result<void> initialize(shell::App& app) override;
    void on_exit(shell::App& app) override;

    struct Service;

private:
    HandOffCallback callback_;
    std::vector<std::string> argv_;  // what a second launch sends
    std::string bus_name_;
    shell::ActivationToken launch_token_;
    std::unique_ptr<Service> service_;  // first instance only
};

}  // namespace single_instance
