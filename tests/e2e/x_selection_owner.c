/* Waits until an X selection has an owner, for the end-to-end tests: a
 * compositing manager takes _NET_WM_CM_S<screen> once its compositor is set
 * up, the last step before it manages windows.
 *   x_selection_owner NAME [SECONDS]   exit 0 once owned, 1 on a time-out
 * Built by the tests against libX11. */
#include <X11/Xlib.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    double seconds = argc > 2 ? atof(argv[2]) : 10;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 2;
    Atom selection = XInternAtom(display, argv[1], False);
    double deadline = now() + seconds;
    /* The server announces no new owner to a client that owns nothing, so
     * ask again, briefly apart, over one connection. */
    while (XGetSelectionOwner(display, selection) == None) {
        if (now() > deadline) return 1;
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return 0;
}
