#include "shell/bridge/command_invocation.h"

#include <cassert>

#include "shell/threads/main_thread.h"

namespace shell {

std::string Answer::to_json() && {
    return Json{{"ok", ok}, {"value", std::move(value)}}.dump(-1, ' ', false,
                                                            Json::error_handler_t::replace);
}

struct Responder::Delivery {
    Deliver deliver;
    ~Delivery() { assert((!deliver || main_thread::is_main_thread()) && "answer route released off the main thread"); }
};

Responder::Responder(Deliver deliver) : delivery_(std::make_shared<Delivery>()) {
    delivery_->deliver = std::move(deliver);
}

Responder::~Responder() {
    answer(Answer::failure(std::string("runtime error: ") + kReceiveFailed));
}

bool Responder::answer(Answer answer) {
    if (answered_.exchange(true)) return false;
    // Transports may only be touched on the main thread. Once the loop has
    // ended there is no page left to answer; the route is still released there.
    (void)main_thread::run_or_post(
        [delivery = std::move(delivery_), answer = std::move(answer)]() mutable {
            delivery->deliver(std::move(answer));
        });
    return true;
}

void Responder::drop() {
    if (answered_.exchange(true)) return;
    (void)main_thread::run_or_post([delivery = std::move(delivery_)] {});
}

}  // namespace shell
