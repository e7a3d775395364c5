/*
 * Decides, as a state machine without timers or engine calls, when a window may close. A close
 * request starts the wait for the page, and the later events move it on or return to Idle; an
 * event that does not fit the current state yields None or false.
 */
#include "shell/dialogs/close_asking.h"

namespace shell {

CloseAsking::Action CloseAsking::close_requested(const Page& page) {
    // Asked once: a second close is the user's insistence.
    if (state_ != State::Idle) {
        state_ = State::Idle;
        return Action::CloseNow;
    }
    if (!page.present || !page.responsive || page.dialog_shown || page.automation)
        return Action::CloseNow;
    state_ = State::WaitingForPage;
    return Action::AskPage;
}

bool CloseAsking::question_came() {
    if (state_ != State::WaitingForPage) return false;
    state_ = State::Question;
    return true;
}

CloseAsking::Action CloseAsking::answered(bool leave) {
    if (state_ != State::Question) return Action::None;
    // After Leave, Leaving lasts until page_closed() or another close request, and either returns
    // CloseNow again.
    state_ = leave ? State::Leaving : State::Idle;
    return leave ? Action::CloseNow : Action::None;
}

CloseAsking::Action CloseAsking::bound_passed() {
    // Once the question is up, a late bound does nothing: the user may take any time.
    if (state_ != State::WaitingForPage) return Action::None;
    state_ = State::Idle;
    return Action::CloseNow;
}

CloseAsking::Action CloseAsking::page_closed() {
    if (state_ == State::Idle) return Action::None;
    state_ = State::Idle;
    return Action::CloseNow;
}

}  // namespace shell
