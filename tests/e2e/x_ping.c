/* Sends a window's client a _NET_WM_PING and waits for its answer, for the
 * end-to-end tests. The client reads its X events in order, so once it has
 * answered, it has also read every event that reached it before the ping (a
 * move's ConfigureNotify, say): what it does next comes after them.
 *   x_ping WINDOW-ID [SECONDS]   exit 0 on the answer, 1 on a time-out
 * Built by the tests against libX11. */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Window window = strtoul(argv[1], NULL, 0);
    double seconds = argc > 2 ? atof(argv[2]) : 10;
    Display* display = XOpenDisplay(NULL);
    if (!display) return 2;
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    /* A timestamp of our own, to know our answer from the window manager's pings. */
    long stamp = (long)(now() * 1000) & 0x7fffffff;
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = ping;
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = window;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    double deadline = now() + seconds;
    while (now() < deadline) {
        while (XPending(display)) {
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                (Atom)event.xclient.data.l[0] == ping && event.xclient.data.l[1] == stamp &&
                (Window)event.xclient.data.l[2] == window)
                return 0;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    fprintf(stderr, "x_ping: no answer from 0x%lx in %.1f s\n", window, seconds);
    return 1;
}
