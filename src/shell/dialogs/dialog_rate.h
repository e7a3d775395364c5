#pragma once
// How many of a page's dialogs the user must sit through. A dialog that a
// page opens when the user has dismissed three of its dialogs in the last
// 20 s offers to stop the page's dialogs; once the user takes the offer,
// every later dialog of that page is answered as cancelled at once, without
// showing, until the page loads again. A page is one document of the
// window's top frame, with its frames.

#include <chrono>
#include <deque>

namespace shell {

class DialogRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kDismissals = 3;
    static constexpr std::chrono::seconds kWithin{20};

    enum class Verdict {
        Show,          // the dialog shows
        ShowWithStop,  // the dialog shows with the offer to stop the page's dialogs
        Refuse,        // the user stopped this page's dialogs: answered as cancelled
    };

    // A dialog of the page is about to show.
    Verdict opening(Clock::time_point now);
    // The user answered it (any button, Escape, the dialog's close);
    // `stop`: the user took the offer.
    void dismissed(Clock::time_point now, bool stop);
    // A new document in the top frame: the counts and the stop end.
    void page_loaded();

    bool stopped() const { return stopped_; }

private:
    std::deque<Clock::time_point> dismissals_;  // the last kDismissals at most, oldest first
    bool stopped_ = false;
};

}  // namespace shell
