#pragma once
// Who may open a print dialog, and when. The user may (Ctrl+P). The service's
// committed top-level document may call print() as it always could. Any other
// document, a frame or another site's page, may only right after the user
// pressed a button or a key in a document like it (a frame's print needs
// input in a frame; another site's page, input in the top document), and each
// such input opens one dialog at most. The engine does not say which frame
// prints: only whether the top-level document's own print() is running. One dialog at a time per window. After
// the user cancels a dialog that a page's print() opened, that page's next
// print() calls are refused for 2 s, then 4, 8, 16 and at most 32 s after
// each further cancel, so that the user always has time to close the window.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

namespace shell {

// Where the user's last button or key press in the page went.
enum class InputPlace { TopDocument, Frame };

struct PrintRequest {
    // The committed top-level document called print() (its own marker says
    // so, from inside the call); otherwise a frame did.
    bool from_top_document = false;
    std::string top_origin;  // the committed top-level document's origin; "" for none
};

class PrintRule {
public:
    using Clock = std::chrono::steady_clock;
    // How long after a button or key press a page's print() counts as the user's.
    static constexpr std::chrono::milliseconds kGestureLifetime{2000};
    static constexpr std::chrono::seconds kFirstWait{2};
    static constexpr std::chrono::seconds kLongestWait{32};

    enum class Verdict {
        Allowed,       // the dialog opens; it counts as open until closed()
        DialogOpen,    // a dialog is already up in this window
        NeedsGesture,  // not the service's top-level page, and no fresh input
        Waiting,       // the user cancelled this page's dialogs; it waits
    };

    // The waits and the input's lifetime are read on `clock`, which outlives the rule.
    explicit PrintRule(std::vector<std::string> service_origins,
                       const util::Clock& clock = util::steady_clock());

    // The user pressed a button or a key in the page.
    void user_input(InputPlace place) { user_input(place, clock_->now()); }
    // A page's print().
    Verdict page_print(const PrintRequest& request) { return page_print(request, clock_->now()); }
    // Ctrl+P: only refused while a dialog is up.
    Verdict user_print();
    // The open dialog closed; `cancelled` when the user dismissed it.
    void closed(bool cancelled) { closed(cancelled, clock_->now()); }

    // The same at a given time, as the clock would read.
    void user_input(InputPlace place, Clock::time_point now);
    Verdict page_print(const PrintRequest& request, Clock::time_point now);
    void closed(bool cancelled, Clock::time_point now);
    bool dialog_open() const { return open_.has_value(); }

private:
    struct Backoff {
        int cancels = 0;
        Clock::time_point until{};
    };
    struct Open {
        std::optional<std::string> page;  // whose print() opened it; none for the user's
    };

    std::vector<std::string> service_origins_;
    const util::Clock* clock_;
    std::optional<std::pair<InputPlace, Clock::time_point>> input_;
    std::map<std::string, Backoff> backoff_;  // by page: its top origin, and frame or top
    std::optional<Open> open_;
};

}  // namespace shell
