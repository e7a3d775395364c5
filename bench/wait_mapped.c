/* Waits until a process has a mapped top-level window and prints the
 * CLOCK_MONOTONIC time in nanoseconds at which it was seen. With "active",
 * waits until that window is also the window manager's active window.
 *
 *   wait_mapped PID TIMEOUT_MS [active]
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int pid_of(Display *d, Window w, Atom pid_atom, unsigned long *pid) {
    Atom type; int format; unsigned long n, after; unsigned char *data = NULL;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) != Success || !data)
        return 0;
    if (n) *pid = *(unsigned long *)data;
    XFree(data);
    return n != 0;
}

static int window_of(Display *d, Window w, Atom pid_atom, unsigned long pid, int depth) {
    XWindowAttributes attributes;
    unsigned long owner = 0;
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable &&
        pid_of(d, w, pid_atom, &owner) && owner == pid)
        return 1;
    if (depth == 0) return 0;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    int found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; i++)
            found = window_of(d, children[i], pid_atom, pid, depth - 1);
        if (children) XFree(children);
    }
    return found;
}

/* Windows come and go while we look; a vanished one is not an error. */
static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d; (void)e;
    return 0;
}

/* The active window belongs to the process and can be seen. */
static int active_window_of(Display *d, Atom active_atom, Atom pid_atom, unsigned long pid) {
    Atom type; int format; unsigned long n, after; unsigned char *data = NULL;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active_atom, 0, 1, False, XA_WINDOW, &type,
                           &format, &n, &after, &data) != Success || !data)
        return 0;
    Window active = n ? *(Window *)data : None;
    XFree(data);
    unsigned long owner = 0;
    XWindowAttributes attributes;
    return active != None && pid_of(d, active, pid_atom, &owner) && owner == pid &&
           XGetWindowAttributes(d, active, &attributes) && attributes.map_state == IsViewable;
}

int main(int argc, char **argv) {
    if (argc != 3 && !(argc == 4 && argv[3][0] == 'a')) return 2;
    const int active = argc == 4;
    unsigned long pid = strtoul(argv[1], NULL, 10);
    long long deadline = now_ns() + atoll(argv[2]) * 1000000LL;
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    XSetErrorHandler(ignore_errors);
    Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom active_atom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    while (now_ns() < deadline) {
        if (active ? active_window_of(d, active_atom, pid_atom, pid)
                   : window_of(d, DefaultRootWindow(d), pid_atom, pid, 2)) {
            printf("%lld\n", now_ns());
            return 0;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    return 1;
}
