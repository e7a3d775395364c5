#include "shell/bridge/command_invocation.h"

#include "shell/main_thread.h"

namespace shell {

std::string Answer::to_json() && {
    return Json{{"ok", ok}, {"value", std::move(value)}}.dump(-1, ' ', false,
                                                            Json::error_handler_t::replace);
}

Responder::~Responder() {
    answer(Answer::failure(std::string("runtime error: ") + kReceiveFailed));
}

bool Responder::answer(Answer answer) {
    if (answered_.exchange(true)) return false;
    // Transports may only be touched on the main thread. Once the loop has
    // ended there is no page left to answer.
    (void)main_thread::run_or_post(
        [deliver = deliver_, answer = std::move(answer)]() mutable { deliver(std::move(answer)); });
    return true;
}

}  // namespace shell
