#pragma once
// The window system's close (the window manager's close action, Alt+F4) asks
// the page first: the engine runs the page's beforeunload, and either the
// page lets the window go or its question comes (Leave or Stay). Staying
// leaves everything as it was. A page that does not answer within
// kPageAnswerBound (a busy loop, a hung web process) is closed at once, as is
// a page that shows a dialog (its script waits in it and cannot answer), and
// a second close while the page is asked. Nothing else that ends the run (a
// signal, the session's end, the display's loss, the page's own close
// command) asks: none of them may be held up.

#include <chrono>

namespace shell {

class CloseAsking {
public:
    static constexpr std::chrono::milliseconds kPageAnswerBound{1000};

    enum class Action {
        None,
        CloseNow,  // run the close sequence
        AskPage,   // arm the bound, then ask the engine to try closing the page
    };

    struct Page {
        bool present = false;     // a web view with a page (not one that closed itself)
        bool responsive = false;  // as the engine last found its web process
        bool dialog_shown = false;  // one of the page's dialogs is up
        bool automation = false;  // a driver closes the window its own way
    };

    // The window system asked to close.
    Action close_requested(const Page& page);
    // The page's beforeunload question came. Whether it belongs to the
    // close (otherwise a navigation's, which the user decides alone).
    bool question_came();
    // The user answered the question that question_came() said was the close's.
    Action answered(bool leave);
    // The bound passed.
    Action bound_passed();
    // The engine closed the page: it let the window go, or the user chose
    // to leave it and the engine went on closing it.
    Action page_closed();

    // Waiting for the page or for the user's answer, or leaving.
    bool busy() const { return state_ != State::Idle; }

private:
    enum class State { Idle, WaitingForPage, Question, Leaving } state_ = State::Idle;
};

}  // namespace shell
