/*
 * Keeps a record for each site of its running downloads, its recent starts and the last refusal
 * told. Both admit and tell_refusal first drop what has expired, then decide from what remains; an
 * admitted download holds its slot until finished is called with the same name.
 */
#include "shell/downloads/download_admission.h"

namespace shell {

void DownloadAdmission::forget_idle(Clock::time_point now) {
    // Sites with nothing running and nothing to remember go, so that the
    // map stays as small as the sites that are active.
    for (auto it = sites_.begin(); it != sites_.end();) {
        // Starts are in time order, oldest first: with starts at 0 s and 59 s, a call at 60 s
        // drops only the first.
        Site& site = it->second;
        while (!site.starts.empty() && now - site.starts.front() >= kWindow) site.starts.pop_front();
        const bool quiet = !site.told || now - site.last_told >= kWindow;
        if (site.running == 0 && site.starts.empty() && quiet)
            it = sites_.erase(it);
        else
            ++it;
    }
}

DownloadAdmission::Verdict DownloadAdmission::admit(const std::string& name, Clock::time_point now) {
    forget_idle(now);
    Site& site = sites_[name];
    if (site.running >= kMaxRunning) return Verdict::TooManyRunning;
    if (static_cast<int>(site.starts.size()) >= kMaxStartsPerMinute) return Verdict::TooManyStarts;
    ++site.running;
    site.starts.push_back(now);
    return Verdict::Admitted;
}

void DownloadAdmission::finished(const std::string& name) {
    auto found = sites_.find(name);
    if (found != sites_.end() && found->second.running > 0) --found->second.running;
}

bool DownloadAdmission::tell_refusal(const std::string& name, Clock::time_point now) {
    forget_idle(now);
    Site& site = sites_[name];
    // A suppressed refusal leaves last_told alone, so steady refusals are still told once a
    // minute.
    if (site.told && now - site.last_told < kWindow) return false;
    site.told = true;
    site.last_told = now;
    return true;
}

int DownloadAdmission::running(const std::string& name) const {
    auto found = sites_.find(name);
    return found == sites_.end() ? 0 : found->second.running;
}

}  // namespace shell
