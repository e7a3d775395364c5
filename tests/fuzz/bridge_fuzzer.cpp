// The bridge's request decoding and routing, as both transports feed it.
// Input: "<page url>\n<label>\n<invoke key>\n<sender flag>\n<address>\n<body>".
// The body goes in as a script message's body, and the address ("path?query")
// with the same body as a scheme request; the sender flag "1" says the
// request comes from the committed document. Every request gets exactly one
// answer, unless its invoke key is wrong, and every answer is serialised as
// the transports serialise it. The bounds hold: no payload nests deeper than
// the limit, a valid one within it is never refused for its depth, and raw
// bytes arrive as sent. A command succeeds only where the policy grants it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fake_bridge_directory.h"
#include "fake_window_ops.h"
#include "oracle.h"
#include "shell/bridge/payload_limits.h"
#include "shell/commands/window_commands.h"
#include "shell/bridge/message_request.h"
#include "shell/bridge/request_handler.h"
#include "shell/bridge/scheme_request.h"
#include "shell/bridge/shell_schemes.h"
#include "shell/threads/main_thread.h"

namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

std::vector<std::string_view> split_lines(std::string_view input, size_t count) {
    std::vector<std::string_view> lines;
    while (lines.size() + 1 < count) {
        const size_t end = input.find('\n');
        if (end == std::string_view::npos) return {};
        lines.push_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    lines.push_back(input);
    return lines;
}

// How deep a JSON text's arrays and objects nest, as the parser sees them;
// -1 when it is not JSON.
class Depth : public nlohmann::json_sax<shell::Json> {
public:
    int depth = 0, deepest = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return --depth, true; }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool open() {
        deepest = std::max(deepest, ++depth);
        return true;
    }
};

int json_depth(std::string_view text) {
    Depth depth;
    return shell::Json::sax_parse(text.begin(), text.end(), &depth) ? depth.deepest : -1;
}

int value_depth(const shell::Json& value) {
    int deepest = 0;
    if (value.is_structured())
        for (const auto& child : value) deepest = std::max(deepest, value_depth(child));
    return value.is_structured() ? deepest + 1 : 0;
}

// The size bound at its edge, once: these bodies are larger than any input.
bool size_bound_holds() {
    std::vector<uint8_t> body(shell::kMaxRequestBody, ' ');
    body.back() = '1';
    shell::Payload payload;
    if (!shell::read_scheme_payload(body, false, payload).empty()) return false;
    body.push_back(' ');
    if (shell::read_scheme_payload(body, true, payload) != shell::kBodyTooLarge) return false;
    shell::CommandRequest request;
    const std::string envelope = R"({"cmd":"x"})" + std::string(shell::kMaxRequestBody - 11, ' ');
    if (!shell::parse_message_request(envelope, request).empty()) return false;
    return shell::parse_message_request(envelope + " ", request) == shell::kBodyTooLarge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (shell::main_thread::start(), true);
    (void)started;
    static auto record = config::build_configuration_record_for_host("plexo.example", {}).value();
    static testing_support::FakeWindowOps ops;
    static bool has_main = (ops.windows["main"], true);
    (void)has_main;
    static shell::WindowCommands window(ops, [](std::function<void()> job) { job(); }, "");
    static testing_support::FakeBridgeDirectory directory;
    static bool has_window = (directory.plugins["window"] = &window, true);
    (void)has_window;
    static shell::RequestHandler handler(record, kKey, directory, [](const char*) {});
    static const bool bounded = size_bound_holds();
    ORACLE(bounded);
    const auto lines = split_lines(std::string_view(reinterpret_cast<const char*>(data), size), 6);
    if (lines.empty()) return 0;
    const std::string_view address = lines[4], body = lines[5];
    const size_t mark = address.find('?');
    const int body_depth = json_depth(body);
    const auto origin = config::classify_page_origin(lines[0], record->frontend_location,
                                                     shell::content_address(),
                                                     config::ContentSchemes{shell::kContentScheme,
                                                                            shell::kRequestScheme});

    for (bool by_scheme : {false, true}) {
        shell::CommandRequest request;
        request.page_url = lines[0];
        request.webview_label = request.window_label = lines[1];
        request.invoke_key = lines[2];
        request.from_committed_document = lines[3] == "1";
        std::string payload_error;
        const bool raw = by_scheme && body.starts_with('\x01');
        // The envelope of the message transport is one level more.
        const int limit = shell::kMaxPayloadDepth + (by_scheme ? 0 : 1);
        if (by_scheme) {
            request.key = shell::read_scheme_key(address.substr(0, mark));
            payload_error = shell::read_scheme_payload(
                std::vector<uint8_t>(body.begin(), body.end()), raw, request.payload);
        } else {
            payload_error = shell::parse_message_request(body, request);
        }
        if (raw) {
            const auto* bytes = std::get_if<std::vector<uint8_t>>(&request.payload);
            ORACLE(payload_error.empty() && bytes &&
                   std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) ==
                       body);
        } else if (body_depth >= 0) {
            // The parser takes a NUL for the end of the text and the bound
            // counts on past it: that only refuses more.
            if (body_depth > limit || body.find('\0') == std::string_view::npos)
                ORACLE((payload_error == shell::kNestedTooDeep) == (body_depth > limit));
        }
        if (payload_error.empty())
            if (const auto* json = std::get_if<shell::Json>(&request.payload))
                ORACLE(value_depth(*json) <= shell::kMaxPayloadDepth);
        const bool key_ok = request.invoke_key == kKey;
        const std::string command_key = request.key;
        // Granted: a window command for a window the policy names, from the
        // committed document of a page it grants.
        const bool granted = request.from_committed_document &&
                             !record->policy
                                  ->check_command_access(command_key, request.window_label,
                                                         request.webview_label, origin)
                                  .empty();
        int answers = 0;
        auto responder = std::make_shared<shell::Responder>([&](shell::Answer answer) {
            ++answers;
            if (answer.ok) ORACLE(granted && command_key.starts_with("plugin:window|"));
            (void)answer.value.dump();  // the strict writer throws on invalid UTF-8
            (void)std::move(answer).to_json();
        });
        const size_t operations = ops.calls.size();
        // The transports check the key before anything is answered.
        if (!handler.check_invoke_key(request.invoke_key))
            responder->drop();
        else if (!payload_error.empty())
            responder->answer(shell::Answer::failure(payload_error));
        else
            ORACLE(handler.handle_command_request(std::move(request), responder));
        responder.reset();
        ORACLE(answers == (key_ok ? 1 : 0));
        // A request the policy refuses never reaches the window.
        if (!granted || !payload_error.empty()) ORACLE(ops.calls.size() == operations);
    }
    ops.calls.clear();
    return 0;
}
