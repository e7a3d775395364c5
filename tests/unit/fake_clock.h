#pragma once
// A clock that moves only when the test steps it, for the timing rules.

#include <chrono>

#include "util/clock.h"

namespace testing_support {

class FakeClock final : public util::Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(Duration by) { now_ += by; }

private:
    // Far from the epoch, so that a rule's "long ago" is still a valid time.
    TimePoint now_ = TimePoint{} + std::chrono::hours(24);
};

}  // namespace testing_support
