#pragma once
// One page command on its way to a plug-in, and the one-shot route of its
// answer back to the page.

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "util/non_copyable.h"
#include "util/utf8.h"

namespace shell {

using Json = nlohmann::json;

// The arguments of a request: a JSON value, or raw bytes.
using Payload = std::variant<Json, std::vector<uint8_t>>;

struct Answer {
    bool ok = true;
    Json value;  // success value, or the error text as a JSON string

    static Answer success(Json value) { return Answer{true, std::move(value)}; }
    // Error texts repeat what the page sent (a command key, a plug-in name),
    // which may be any bytes: they are made valid UTF-8 here, once.
    static Answer failure(std::string text) {
        return Answer{false, Json(util::valid_utf8(std::move(text)))};
    }

    // The wire form of both transports: {"ok": bool, "value": ...}. Never
    // throws: any invalid UTF-8 left in a value becomes U+FFFD.
    std::string to_json() &&;
};

// Delivers exactly one answer. Safe to use from any thread; the transport's
// delivery function runs on the main thread. An invocation dropped without an
// answer is answered with the runtime error, so no promise is left waiting.
//
// The delivery function owns the transport's WebKit and JSC objects, so it
// leaves the responder with the answer and is destroyed on the main thread,
// wherever the responder itself ends (debug builds assert it).
class Responder : util::NonCopyable {
public:
    using Deliver = std::function<void(Answer)>;
    explicit Responder(Deliver deliver);
    ~Responder();

    // Returns false when an answer was already given.
    bool answer(Answer answer);
    // Marks the request as one that gets no answer at all.
    void drop();

private:
    struct Delivery;
    std::atomic<bool> answered_{false};
    std::shared_ptr<Delivery> delivery_;  // the only reference; moved out once
};

struct CommandInvocation {
    std::string key;      // the whole command key, as the page sent it
    std::string command;  // the command's name, without the plug-in part
    Payload payload;
    std::string window_label;
    std::string webview_label;
    std::shared_ptr<Responder> responder;

    void resolve(Json value) const { responder->answer(Answer::success(std::move(value))); }
    void reject(std::string text) const { responder->answer(Answer::failure(std::move(text))); }
};

}  // namespace shell
