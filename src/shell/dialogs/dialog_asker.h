#pragma once
// Who asks through a page's alert(), confirm() or prompt(). The engine does
// not say which frame called: each document's own marker (dialog_marker.js)
// says, from inside the call, that its call starts and that it ended, and the
// shell's relay stamps that with the document's origin, read in the shell's
// own script world, where no page runs. A page runs one call at a time, so
// the dialog that comes while a call is announced, with the announced
// message, is that call's. A dialog that no call announced (a document that
// took the engine's function from somewhere the marker did not reach), or
// whose message is not the announced one, is named as no one's, never the
// service's: a frame cannot speak in the service's name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct DialogAsker {
    enum class Kind {
        Service,  // a document of one of the service's origins
        Site,     // another site's document: `host` names it
        Unknown,  // no call was announced, or the document's origin is opaque
    } kind = Kind::Unknown;
    std::string host;
    bool operator==(const DialogAsker&) const = default;
};

// Who an origin is ("https://other.example:8443", "null"), as the relay
// stamps it; `service_origins` as service_origins() gives them.
DialogAsker asker_of(std::string_view origin, const std::vector<std::string>& service_origins);

class DialogCallWatch {
public:
    explicit DialogCallWatch(std::vector<std::string> service_origins);

    // A document's call began (the relay's "start" with its origin and message).
    void call_started(std::string_view origin, std::string message);
    // The call returned (its "end"): a dialog after it is no longer its.
    void call_ended();
    // A dialog with `message` came: who asked. The announcement is used up.
    DialogAsker take(std::string_view message);
    // The page is a new one: nothing said before counts.
    void reset() { announced_.reset(); }

private:
    std::vector<std::string> service_origins_;
    struct Call {
        DialogAsker asker;
        std::string message;
    };
    std::optional<Call> announced_;
};

}  // namespace shell
