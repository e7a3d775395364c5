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

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/bridge/committed_document.h"
#include "shell/bridge/request_handler.h"

namespace shell {

class Transports {
public:
    // Finds the label of the window that holds a web view ("" for none).
    using LabelOf = std::function<std::string(WebKitWebView*)>;
    // The document that a window's web view shows (null for no such window).
    using DocumentOf = std::function<const CommittedDocument*(const std::string& label)>;

    Transports(RequestHandler& handler, LabelOf label_of, DocumentOf document_of)
        : handler_(handler), label_of_(std::move(label_of)), document_of_(std::move(document_of)) {}

    // Registers the content and request schemes (secure; the request scheme
    // CORS-enabled) with a web context.
    void attach_context(WebKitWebContext* context);
    // Registers the message handler in our script world of a web view's
    // content manager, with the relay that reaches it from the top frame.
    util::Result<void> attach_message_handler(WebKitUserContentManager* manager,
                                              const std::string& label);

    RequestHandler& handler() { return handler_; }
    std::string label_of(WebKitWebView* view) const { return label_of_(view); }
    const CommittedDocument* document_of(const std::string& label) const {
        return document_of_(label);
    }

private:
    RequestHandler& handler_;
    LabelOf label_of_;
    DocumentOf document_of_;
};

}  // namespace shell
