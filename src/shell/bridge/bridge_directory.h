#pragma once
// What the bridge asks of the application, and nothing more: which window a
// request came from, with the document that window shows, and which plug-in
// takes a command. The application answers from its windows and plug-ins;
// the bridge keeps neither.

#include <string>

#include "shell/bridge/committed_document.h"
#include "shell/bridge/plugin.h"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// The window a request came from. Valid while the request is being read:
// the document belongs to the window.
struct Sender {
    std::string label;                            // "" when no window holds the view
    const CommittedDocument* document = nullptr;  // null for no such window
};

class BridgeDirectory {
public:
    // The window whose web view is `view`.
    virtual Sender sender_of(WebKitWebView* view) const = 0;
    // The window labelled `label` (a message handler is bound to one window).
    virtual Sender sender_named(const std::string& label) const = 0;
    // The plug-in called `name`; null for none.
    virtual Plugin* plugin(const std::string& name) const = 0;

protected:
    ~BridgeDirectory() = default;
};

}  // namespace shell
