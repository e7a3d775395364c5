#include "shell/bridge/request_handler.h"

#include <cstdio>

#include "shell/bridge/invoke_key.h"
#include "shell/bridge/shell_schemes.h"

namespace shell {

RequestHandler::RequestHandler(std::shared_ptr<const config::ConfigurationRecord> record,
                               std::string invoke_key, const BridgeDirectory& directory,
                               Warn warn)
    : record_(std::move(record)),
      invoke_key_(std::move(invoke_key)),
      directory_(directory),
      warn_(warn ? std::move(warn) : Warn([](const char* line) { std::fputs(line, stderr); })),
      schemes_{kContentScheme, kRequestScheme},
      content_address_(content_address()) {}

bool RequestHandler::check_invoke_key(const std::string& key) {
    if (invoke_keys_equal(key, invoke_key_)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (warned_ && now - last_warning_ < std::chrono::seconds(1)) {
        ++unreported_;
        return false;
    }
    std::string line = "casement: dropped a command request that carried a wrong invoke key";
    if (unreported_) line += " (and " + std::to_string(unreported_) + " more before it)";
    warn_((line + "\n").c_str());
    warned_ = true;
    last_warning_ = now;
    unreported_ = 0;
    return false;
}

bool RequestHandler::handle_command_request(CommandRequest request,
                                            std::shared_ptr<Responder> responder) {
    // 1. Classify the page. Requests arrive on one thread, and the schemes
    // registered with the shell never change once pages load.
    if (!has_last_origin_ || request.page_url != last_page_url_) {
        last_origin_ = config::classify_page_origin(request.page_url, record_->frontend_location,
                                                    content_address_, schemes_);
        last_page_url_ = request.page_url;
        has_last_origin_ = true;
    }
    const config::PageOrigin& origin = last_origin_;

    // 2. The invoke key: a mismatch gets no answer at all.
    if (!check_invoke_key(request.invoke_key)) {
        responder->drop();
        return false;
    }

    // Only the document the view shows may run commands. A frame, or a
    // document already replaced by the next, gets the policy's refusal; the
    // message transport has not read which command it sent.
    if (!request.from_committed_document) {
        responder->answer(Answer::failure(
            request.key.empty() ? "Command not allowed by ACL"
                                : "Command " + request.key + " not allowed by ACL"));
        return true;
    }

    // 3. The policy. No command streams data back in pieces, so there is no
    // channel-data command to exempt from it.
    const bool is_plugin_command = request.key.starts_with("plugin:");
    const bool policy_applies = is_plugin_command || origin.kind == config::OriginKind::Remote ||
                                record_->policy->has_app_command_grants();
    if (policy_applies && record_->policy
                              ->check_command_access(request.key, request.window_label,
                                                     request.webview_label, origin)
                              .empty()) {
        responder->answer(Answer::failure("Command " + request.key + " not allowed by ACL"));
        return true;
    }

    // 4. Route.
    if (!is_plugin_command) {
        // The application has no commands of its own.
        responder->answer(Answer::failure("Command " + request.key + " not found"));
        return true;
    }
    std::string_view rest = std::string_view(request.key).substr(7);
    size_t bar = rest.find('|');
    std::string plugin_name(rest.substr(0, bar));
    std::string command;
    if (bar != std::string_view::npos) {
        std::string_view after = rest.substr(bar + 1);
        command = std::string(after.substr(0, after.find('|')));
    }
    Plugin* plugin = directory_.plugin(plugin_name);
    if (!plugin) {
        responder->answer(Answer::failure("plugin " + plugin_name + " not found"));
        return true;
    }
    if (!plugin->handles_command(command)) {
        responder->answer(Answer::failure("Command " + command + " not found"));
        return true;
    }
    // 5. The plug-in runs the command and answers.
    plugin->run_command(CommandInvocation{std::move(request.key), std::move(command),
                                          std::move(request.payload),
                                          std::move(request.window_label),
                                          std::move(request.webview_label), std::move(responder)});
    return true;
}

}  // namespace shell
