#pragma once
// When a page that could not be loaded is tried again on its own: after 2 s,
// then twice as long each time, never longer than a minute between tries.

#include <chrono>
#include <optional>

#include "util/clock.h"

namespace shell {

class RetrySchedule {
public:
    static constexpr std::chrono::seconds kFirst{2};
    static constexpr std::chrono::seconds kLongest{60};

    // The waits are counted on `clock`, which outlives the schedule.
    explicit RetrySchedule(const util::Clock& clock = util::steady_clock()) : clock_(&clock) {}

    // The wait before the next try; each call counts one more try.
    std::chrono::seconds next_delay();
    // The page loaded, or the network came back: start again from 2 s, and
    // no try waits.
    void reset() {
        tries_ = 0;
        due_.reset();
    }
    // When the try that next_delay() last gave falls due on the clock; none
    // before the first and after reset().
    std::optional<util::Clock::TimePoint> due() const { return due_; }

private:
    const util::Clock* clock_;
    int tries_ = 0;
    std::optional<util::Clock::TimePoint> due_;
};

}  // namespace shell
