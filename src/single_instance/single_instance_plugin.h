#pragma once
// The "single-instance" plug-in: one running instance per session.

#include <functional>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace single_instance {

// Called for every hand-off from a later launch, on the bus client's thread.
using HandOffCallback =
    std::function<void(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd)>;

class SingleInstancePlugin : public shell::Plugin {
public:
    explicit SingleInstancePlugin(HandOffCallback callback) : callback_(std::move(callback)) {}
    std::string name() const override { return "single-instance"; }

private:
    HandOffCallback callback_;
};

}  // namespace single_instance
