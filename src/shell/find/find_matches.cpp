/*
 * Tracks the number shown for the current match: a search resets it, its answer sets it to the
 * first match, and steps and later counts move or clamp it.
 */
#include "shell/find/find_matches.h"

#include <algorithm>

namespace shell {

void FindMatches::begin_search() {
    state_ = State::Searching;
    current_ = total_ = 0;
}

void FindMatches::found(unsigned count) {
    // Answers to next and previous steps carry nothing new: the step counted already.
    if (state_ != State::Searching) return;
    state_ = State::Answered;
    // A count of 2500 is kept as 1000, which status() then reports with `more` set.
    total_ = std::min(count, kMaxCounted);
    current_ = total_ ? 1 : 0;
}

void FindMatches::not_found() {
    if (state_ == State::Idle) return;
    state_ = State::Answered;
    current_ = total_ = 0;
}

void FindMatches::counted(unsigned count) {
    if (state_ != State::Answered) return;
    total_ = std::min(count, kMaxCounted);
    // clamp needs a low bound that is not above the high one, so zero is handled apart. At match
    // 7, a new count of 5 gives 5.
    if (total_ == 0) current_ = 0;
    else current_ = std::clamp(current_, 1u, total_);
}

void FindMatches::step(bool forward) {
    if (state_ != State::Answered || total_ == 0) return;
    if (forward) current_ = current_ >= total_ ? 1 : current_ + 1;
    else current_ = current_ <= 1 ? total_ : current_ - 1;
}

void FindMatches::clear() {
    state_ = State::Idle;
    current_ = total_ = 0;
}

FindMatches::Status FindMatches::status() const {
    Status status;
    if (state_ != State::Answered) return status;
    status.kind = total_ ? Status::Kind::Position : Status::Kind::NoMatches;
    status.current = current_;
    status.total = total_;
    status.more = total_ >= kMaxCounted;
    return status;
}

}  // namespace shell
