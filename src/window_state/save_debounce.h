#pragma once
// When to save after the window changes: once the changes have stopped for a
// quiet period, so that a drag across the screen (a change per motion event)
// is written once, a moment after it ends. Plain C++: the owner supplies the
// clock and the timer, on the thread that reports the changes.

#include <chrono>
#include <functional>

#include "util/clock.h"

namespace window_state {

class SaveDebounce {
public:
    // Asks the owner's timer for one call of fire() after the delay.
    using Arm = std::function<void(std::chrono::milliseconds)>;

    SaveDebounce(std::chrono::milliseconds quiet, const util::Clock& clock, Arm arm,
                 std::function<void()> save)
        : quiet_(quiet), clock_(clock), arm_(std::move(arm)), save_(std::move(save)) {}

    // Something that is saved has changed.
    void changed();
    // The timer armed through Arm went off.
    void fire();
    // Saves now if a change is waiting; true if it saved.
    bool flush();
    bool pending() const { return pending_; }

private:
    const std::chrono::milliseconds quiet_;
    const util::Clock& clock_;
    Arm arm_;
    std::function<void()> save_;
    bool pending_ = false;
    bool armed_ = false;
    util::Clock::TimePoint last_change_{};
};

}  // namespace window_state
