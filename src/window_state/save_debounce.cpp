#include "window_state/save_debounce.h"

namespace window_state {

// One timer at a time: a change during the quiet period only moves its end,
// so a burst of changes costs no timer churn.
void SaveDebounce::changed() {
    pending_ = true;
    last_change_ = clock_.now();
    if (armed_) return;
    armed_ = true;
    arm_(quiet_);
}

void SaveDebounce::fire() {
    armed_ = false;
    if (!pending_) return;
    const auto quiet_for = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - last_change_);
    if (quiet_for < quiet_) {
        armed_ = true;
        arm_(quiet_ - quiet_for);
        return;
    }
    pending_ = false;
    save_();
}

bool SaveDebounce::flush() {
    if (!pending_) return false;
    pending_ = false;  // a timer still armed finds nothing to do
    save_();
    return true;
}

}  // namespace window_state
