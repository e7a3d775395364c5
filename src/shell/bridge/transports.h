#pragma once
// The two ways a page's request reaches us: a POST to the casement-ipc scheme,
// and the script-message handler as the fallback. Each answer goes back on
// the transport its request came in on.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/bridge/request_handler.h"

namespace shell {

class Transports {
public:
    // Finds the label of the window that holds a web view ("" for none).
    using LabelOf = std::function<std::string(WebKitWebView*)>;
    // The URL of the page that a window's web view shows ("" for none).
    using PageUrlOf = std::function<std::string(const std::string& label)>;

    Transports(RequestHandler& handler, LabelOf label_of, PageUrlOf page_url_of)
        : handler_(handler), label_of_(std::move(label_of)), page_url_of_(std::move(page_url_of)) {}

    // Registers the content and request schemes (secure; the request scheme
    // CORS-enabled) with a web context.
    void attach_context(WebKitWebContext* context);
    // Registers the message handler on a web view's content manager.
    void attach_message_handler(WebKitWebView* view, WebKitUserContentManager* manager,
                                const std::string& label);

    RequestHandler& handler() { return handler_; }
    std::string label_of(WebKitWebView* view) const { return label_of_(view); }
    std::string page_url_of(const std::string& label) const { return page_url_of_(label); }

private:
    RequestHandler& handler_;
    LabelOf label_of_;
    PageUrlOf page_url_of_;
};

}  // namespace shell
