#pragma once
// The scripts every page receives, in the order they must run.

#include <string>
#include <vector>

#include "config/configuration_record.h"
#include "util/result.h"

namespace shell {

struct ScriptContext {
    std::string window_label;
    std::string webview_label;
    std::string invoke_key;
    std::vector<std::string> plugin_scripts;  // of the shell's facilities, in plug-in order
};

// 1 message bridge, 2 marker and internals, 3 transport, 4 metadata, 5 core
// bundle, 6 plug-in scripts (each run in its own function), 7 page-side API
// scripts; the window entry adds none.
util::Result<std::vector<std::string>> build_page_scripts(const config::ConfigurationRecord& record,
                                                          const ScriptContext& context);

// Facility scripts of the shell itself: path, event, drag regions.
util::Result<std::vector<std::string>> builtin_plugin_scripts();

}  // namespace shell
