#include "shell/bridge/message_request.h"

#include <glib.h>

namespace shell {

bool parse_message_request(const std::string& json_text, CommandRequest& request,
                           std::string& payload_error) {
    Json message = Json::parse(json_text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return false;
    auto text = [&](const char* name) -> std::string {
        auto found = message.find(name);
        if (found == message.end()) return "";
        if (found->is_string()) return found->get<std::string>();
        if (found->is_number()) return found->dump();
        return "";
    };
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return false;
    request.key = cmd->get<std::string>();
    request.invoke_key = text("invokeKey");
    request.callback_id = text("callback");
    request.error_id = text("error");
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        if (!bytes->is_string()) {
            payload_error = "invalid bytes payload";
            return true;
        }
        gsize length = 0;
        const std::string& encoded = bytes->get_ref<const std::string&>();
        guchar* decoded = g_base64_decode(encoded.c_str(), &length);
        request.payload = std::vector<uint8_t>(decoded, decoded + length);
        g_free(decoded);
    } else if (auto payload = message.find("payload"); payload != message.end()) {
        request.payload = *payload;
    } else {
        request.payload = Json::object();
    }
    return true;
}

}  // namespace shell
