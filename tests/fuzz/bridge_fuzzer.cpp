// The bridge's request decoding and routing: a request as the message
// transport delivers it (JSON text, possibly raw bytes), a page URL and a
// label. Every request gets exactly one answer, unless its invoke key is
// wrong, in which case it gets none. The scheme transport's address reader
// gets the same bytes as a path and a query.
// Input: "<page url>\n<label>\n<message json>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fake_window_ops.h"
#include "shell/bridge/message_request.h"
#include "shell/bridge/scheme_request.h"
#include "shell/bridge/request_handler.h"
#include "shell/commands/window_commands.h"
#include "shell/main_thread.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (shell::main_thread::start(), true);
    (void)started;
    static auto record = config::build_configuration_record_for_host("plexo.example", {}).value();
    static testing_support::FakeWindowOps ops;
    static bool has_main = (ops.windows["main"], true);
    (void)has_main;
    static shell::WindowCommands window(ops, [](std::function<void()> job) { job(); }, "");
    static shell::RequestHandler handler(record, "0123456789abcdef0123456789abcdef",
                                         [](const std::string& name) -> shell::Plugin* {
                                             return name == "window" ? &window : nullptr;
                                         },
                                         [](const char*) {});
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t first = input.find('\n');
    size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
    if (second == std::string::npos) return 0;
    shell::CommandRequest addressed;
    shell::read_scheme_address(std::string_view(input).substr(first + 1, second - first - 1),
                               std::string_view(input).substr(second + 1), addressed);
    shell::CommandRequest request;
    std::string payload_error;
    if (!shell::parse_message_request(input.substr(second + 1), request, payload_error)) return 0;
    request.page_url = input.substr(0, first);
    request.webview_label = request.window_label = input.substr(first + 1, second - first - 1);

    int answers = 0;
    auto responder = std::make_shared<shell::Responder>([&](shell::Answer) { ++answers; });
    const bool key_ok = handler.check_invoke_key(request.invoke_key);
    bool handled = true;
    if (payload_error.empty())
        handled = handler.handle_command_request(std::move(request), responder);
    else if (key_ok)
        responder->answer(shell::Answer::failure(payload_error));
    else
        responder->drop();
    responder.reset();
    if (handled != key_ok && payload_error.empty()) std::abort();
    if (answers != (key_ok ? 1 : 0)) std::abort();
    ops.calls.clear();
    return 0;
}
