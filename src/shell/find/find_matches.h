#pragma once
// Which match of a search in the page is the current one, for the find bar's
// "n of m". WebKit reports how many matches there are but not which one is
// selected: a new search selects the first one in the document, and the
// user's next and previous steps wrap around at the ends, so following them
// is enough.

namespace shell {

class FindMatches {
public:
    // WebKit highlights and counts at most this many.
    static constexpr unsigned kMaxCounted = 1000;

    struct Status {
        enum class Kind { Nothing, NoMatches, Position } kind = Kind::Nothing;
        unsigned current = 0;  // 1-based, with Position
        unsigned total = 0;
        bool more = false;     // there may be more than `total` (the count was capped)
    };

    // A search for new text has started: nothing to show until it answers.
    void begin_search();
    // The search's answer: at the first of `count` matches, or none.
    void found(unsigned count);
    void not_found();
    // A count of the same search arrived (the page may have changed since).
    void counted(unsigned count);
    // The user moved to the next or previous match.
    void step(bool forward);
    // The bar closed or its text was emptied.
    void clear();

    Status status() const;

private:
    enum class State { Idle, Searching, Answered } state_ = State::Idle;
    unsigned current_ = 0;
    unsigned total_ = 0;
};

}  // namespace shell
