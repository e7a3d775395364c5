#pragma once
// The two ways a page's request reaches us: a POST to the casement-ipc scheme,
// and the script-message handler as the fallback. Each answer goes back on
// the transport its request came in on.
//
// Only the committed top-level document of a web view may send requests.
// The scheme checks the engine's Origin header against that document; the
// message handler lives in a script world of our own, where only a relay in
// the top frame can reach it, and the relay stamps each request with the
// origin of the document that sent it.
//
// The web context and the content managers may outlive us: what they were
// given finds us through a weak reference, so a request that comes after we
// went gets no answer rather than freed memory.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/bridge/bridge_directory.h"
#include "shell/bridge/request_handler.h"
#include "util/non_copyable.h"

namespace shell {

class Transports : util::NonCopyable {
public:
    // `directory` tells which window sent a request; both outlive us.
    Transports(RequestHandler& handler, const BridgeDirectory& directory)
        : handler_(handler), directory_(directory) {}

    // Registers the content and request schemes (secure; the request scheme
    // CORS-enabled) with a web context.
    void attach_context(WebKitWebContext* context);
    // Registers the message handler in our script world of a web view's
    // content manager, with the relay that reaches it from the top frame.
    util::Result<void> attach_message_handler(WebKitUserContentManager* manager,
                                              const std::string& label);

    RequestHandler& handler() { return handler_; }
    const BridgeDirectory& directory() const { return directory_; }

    // What the engine holds of us: null once we are gone.
    using Registration = std::weak_ptr<Transports* const>;

private:
    RequestHandler& handler_;
    const BridgeDirectory& directory_;
    const std::shared_ptr<Transports* const> self_ = std::make_shared<Transports* const>(this);
};

}  // namespace shell
