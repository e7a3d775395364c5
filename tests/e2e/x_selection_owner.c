/* Waits until an X selection has an owner, for the end-to-end tests: a
 * compositing manager takes _NET_WM_CM_S<screen> once its compositor is set
 * up, the last step before it manages windows.
 *   x_selection_owner NAME [SECONDS]   exit 0 once owned, 1 on a time-out
 * Built by the tests against libX11. */
#include <X11/Xlib.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    /* The server announces no new owner to a client that owns nothing, so
     * ask again, 20 ms apart, over one connection. */
    long asks = 1 + (long)((argc > 2 ? atof(argv[2]) : 10) * 50);
    Display* display = XOpenDisplay(NULL);
    if (!display) return 2;
    Atom selection = XInternAtom(display, argv[1], False);
    while (XGetSelectionOwner(display, selection) == None) {
        if (--asks <= 0) return 1;
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return 0;
}
