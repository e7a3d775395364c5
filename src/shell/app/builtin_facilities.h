#pragma once
// The shell's own facilities that carry a page script but no commands that
// any page may run here: "path" (separators) and "event" (listener removal).

#include "shell/bridge/plugin.h"

namespace shell {

class ScriptOnlyFacility : public Plugin {
public:
    ScriptOnlyFacility(std::string name, std::string script)
        : name_(std::move(name)), script_(std::move(script)) {}
    std::string name() const override { return name_; }
    std::string page_script() const override { return script_; }

private:
    std::string name_;
    std::string script_;
};

}  // namespace shell
