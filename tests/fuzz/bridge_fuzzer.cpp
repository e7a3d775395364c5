// The bridge's request decoding and routing, as both transports feed it.
// Input: "<page url>\n<label>\n<invoke key>\n<sender flag>\n<address>\n<body>".
// The body goes in as a script message's body, and the address ("path?query")
// with the same body as a scheme request; the sender flag "1" says the
// request comes from the committed document. Every request gets exactly one
// answer, unless its invoke key is wrong, and every answer is serialised as
// the transports serialise it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fake_bridge_directory.h"
#include "fake_window_ops.h"
#include "shell/commands/window_commands.h"
#include "shell/bridge/message_request.h"
#include "shell/bridge/request_handler.h"
#include "shell/bridge/scheme_request.h"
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
    const auto lines = split_lines(std::string_view(reinterpret_cast<const char*>(data), size), 6);
    if (lines.empty()) return 0;
    const std::string_view address = lines[4], body = lines[5];
    const size_t mark = address.find('?');

    for (bool by_scheme : {false, true}) {
        shell::CommandRequest request;
        request.page_url = lines[0];
        request.webview_label = request.window_label = lines[1];
        request.invoke_key = lines[2];
        request.from_committed_document = lines[3] == "1";
        std::string payload_error;
        if (by_scheme) {
            request.key = shell::read_scheme_key(address.substr(0, mark));
            payload_error = shell::read_scheme_payload(
                std::vector<uint8_t>(body.begin(), body.end()), body.starts_with('\x01'),
                request.payload);
        } else {
            payload_error = shell::parse_message_request(body, request);
        }
        const bool key_ok = request.invoke_key == kKey;
        int answers = 0;
        auto responder = std::make_shared<shell::Responder>([&](shell::Answer answer) {
            ++answers;
            (void)answer.value.dump();  // the strict writer throws on invalid UTF-8
            (void)std::move(answer).to_json();
        });
        // The transports check the key before anything is answered.
        if (!handler.check_invoke_key(request.invoke_key))
            responder->drop();
        else if (!payload_error.empty())
            responder->answer(shell::Answer::failure(payload_error));
        else if (!handler.handle_command_request(std::move(request), responder))
            std::abort();
        responder.reset();
        if (answers != (key_ok ? 1 : 0)) std::abort();
    }
    ops.calls.clear();
    return 0;
}
