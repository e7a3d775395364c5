#pragma once
// The shell's event system: events raised by the shell (file drags, say) go
// to the page listeners registered for them. Main thread only.

#include <functional>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

class EventBus {
public:
    using Deliver = std::function<void(const std::string& webview_label, const std::string& event,
                                       const nlohmann::json& payload)>;

    explicit EventBus(Deliver deliver) : deliver_(std::move(deliver)) {}

    void add_listener(const std::string& event, const std::string& webview_label) {
        listeners_[event].insert(webview_label);
    }
    void remove_listeners_of(const std::string& webview_label) {
        for (auto& [event, labels] : listeners_) labels.erase(webview_label);
    }
    void emit(const std::string& event, const nlohmann::json& payload) {
        auto found = listeners_.find(event);
        if (found == listeners_.end()) return;
        for (const auto& label : found->second) deliver_(label, event, payload);
    }

private:
    Deliver deliver_;
    std::map<std::string, std::set<std::string>> listeners_;
};

}  // namespace shell
