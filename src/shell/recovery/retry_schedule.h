#pragma once
// When a page that could not be loaded is tried again on its own: after 2 s,
// then twice as long each time, never longer than a minute between tries.

#include <chrono>

namespace shell {

class RetrySchedule {
public:
    static constexpr std::chrono::seconds kFirst{2};
    static constexpr std::chrono::seconds kLongest{60};

    // The wait before the next try; each call counts one more try.
    std::chrono::seconds next_delay();
    // The page loaded, or the network came back: start again from 2 s.
    void reset() { tries_ = 0; }

private:
    int tries_ = 0;
};

}  // namespace shell
