#pragma once
// A BridgeDirectory with windows and plug-ins from tables: every web view is
// the window `view_label`'s.

#include <map>
#include <string>

#include "shell/bridge/bridge_directory.h"

namespace testing_support {

class FakeBridgeDirectory : public shell::BridgeDirectory {
public:
    std::map<std::string, shell::CommittedDocument> documents;  // by window label
    std::map<std::string, shell::Plugin*> plugins;
    std::string view_label = "main";

    shell::Sender sender_of(WebKitWebView*) const override { return sender_named(view_label); }
    shell::Sender sender_named(const std::string& label) const override {
        auto window = documents.find(label);
        return window == documents.end() ? shell::Sender{} : shell::Sender{label, &window->second};
    }
    shell::Plugin* plugin(const std::string& name) const override {
        auto found = plugins.find(name);
        return found == plugins.end() ? nullptr : found->second;
    }
};

}  // namespace testing_support
