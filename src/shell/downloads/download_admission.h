#pragma once
// How many downloads one site may have: at most 3 running at once and at
// most 10 started in any minute. Past that a download is refused at once,
// not queued, so that a page cannot line up work for later. A refusal is
// told at most once a minute for each site, so that refusals cannot flood
// the desktop either.

#include <chrono>
#include <deque>
#include <map>
#include <string>

namespace shell {

class DownloadAdmission {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxRunning = 3;
    static constexpr int kMaxStartsPerMinute = 10;
    static constexpr std::chrono::seconds kWindow{60};

    enum class Verdict { Admitted, TooManyRunning, TooManyStarts };

    // Counts the download as running when admitted; `finished` ends it.
    Verdict admit(const std::string& site, Clock::time_point now);
    void finished(const std::string& site);

    // Whether a refusal for `site` should be told now: the first one, and
    // then the first after a minute without telling.
    bool tell_refusal(const std::string& site, Clock::time_point now);

    int running(const std::string& site) const;

private:
    struct Site {
        int running = 0;
        std::deque<Clock::time_point> starts;  // within the last minute
        bool told = false;
        Clock::time_point last_told{};
    };
    std::map<std::string, Site> sites_;
    void forget_idle(Clock::time_point now);
};

}  // namespace shell
