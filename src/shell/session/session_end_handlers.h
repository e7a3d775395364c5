#pragma once
// What a session manager's end of session asks of the application, whichever
// protocol brought it.

#include <functional>

namespace shell {

struct SessionEndHandlers {
    std::function<void()> save_now;  // the session may end soon: on disk before this returns
    std::function<void()> end;       // end the run, as a close would
};

}  // namespace shell
