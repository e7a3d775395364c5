#pragma once
// Data that a command streams back in pieces waits here, per channel id,
// until the page collects it with the channel-data fetch command.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "shell/bridge/command_invocation.h"

namespace shell {

class ChannelStore {
public:
    void push(uint32_t channel, Json piece) {
        std::lock_guard lock(mutex_);
        pieces_[channel].push_back(std::move(piece));
    }
    // The oldest waiting piece of the channel, or nullopt when none waits.
    std::optional<Json> take(uint32_t channel) {
        std::lock_guard lock(mutex_);
        auto found = pieces_.find(channel);
        if (found == pieces_.end() || found->second.empty()) return std::nullopt;
        Json piece = std::move(found->second.front());
        found->second.pop_front();
        if (found->second.empty()) pieces_.erase(found);
        return piece;
    }

private:
    std::mutex mutex_;
    std::map<uint32_t, std::deque<Json>> pieces_;
};

}  // namespace shell
