#pragma once
// The time that a timing rule reads: the steady clock in the program, a
// clock that moves only when its test steps it in the unit tests
// (tests/unit/fake_clock.h). A rule holds a reference; the clock outlives it.

#include <chrono>

namespace util {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// std::chrono::steady_clock, for as long as the program runs.
inline const Clock& steady_clock() {
    struct Steady final : Clock {
        TimePoint now() const override { return std::chrono::steady_clock::now(); }
    };
    static const Steady clock;
    return clock;
}

}  // namespace util
