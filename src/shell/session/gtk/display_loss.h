#pragma once
// Noticing that the display has gone away (the X server of a session that
// is logging out, a Wayland compositor that ended or crashed) before GDK
// does: GDK then ends the process on the spot, with status 1, and nothing of
// the program's normal end runs.
//
// Three ways, all on the main thread:
// - a watch on the display connection's socket, above GDK's own priority:
//   the peer's hang-up is seen before GDK reads from the socket, and the
//   callback runs from the main loop;
// - on X11, Xlib's I/O error handler, for a dead connection that a request
//   meets first. Xlib does not let that handler return;
// - on Wayland, GDK's own report of the lost connection, which it logs just
//   before it ends the process (a read or a flush that met the closed socket
//   before the watch saw the hang-up). It must not return either.
// Neither touches the display.

#include <functional>

#include "util/owned_source.h"
#include "util/non_copyable.h"

typedef struct _GdkDisplay GdkDisplay;

namespace shell {

class DisplayLossWatch : util::NonCopyable {
public:
    // `lost`: from the main loop, once. `lost_inside`: from inside Xlib's
    // I/O error handler or GDK's log call, on any thread; it must not return.
    DisplayLossWatch(GdkDisplay* display, std::function<void()> lost,
                     std::function<void()> lost_inside);
    ~DisplayLossWatch();

private:
    std::function<void()> lost_;
    util::OwnedSource hang_up_;  // the display connection's socket
};

}  // namespace shell
