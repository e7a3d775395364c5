#include "shell/zoom/gtk/page_zoom.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "shell/zoom/zoom_levels.h"
#include "util/glib_holders.h"
#include "util/user_dirs.h"

namespace shell {
namespace {

constexpr const char* kFileName = "zoom.ini";
constexpr off_t kMaxFileSize = 64 * 1024;

struct Zoom {
    std::string label;
    std::string directory;  // empty without a home: levels are then not kept
    double scroll = 0;      // smooth-scroll distance not yet turned into a step
};

// The file's text; empty when it is missing, not a regular file or too large.
std::string read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize) {
        text.resize(static_cast<size_t>(st.st_size));
        const ssize_t got = read(fd, text.data(), text.size());
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    return text;
}

void save(const Zoom& zoom, double level) {
    if (zoom.directory.empty() || g_mkdir_with_parents(zoom.directory.c_str(), 0700) != 0) return;
    const std::string path = zoom.directory + "/" + kFileName;
    const std::string text = write_zoom_level(read_file(path), zoom.label, level);
    // Written to a temporary file and renamed over the old one; a failure keeps the old file.
    g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr);
}

void set_level(WebKitWebView* view, Zoom* zoom, double level) {
    if (std::fabs(webkit_web_view_get_zoom_level(view) - level) < 0.001) return;
    webkit_web_view_set_zoom_level(view, level);
    save(*zoom, level);
}

// Runs only for keys the page did not handle: the engine offers those to the
// widget again, and only then do handlers connected after its own one run.
gboolean on_key_press(WebKitWebView* view, GdkEventKey* event, Zoom* zoom) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
    const double level = webkit_web_view_get_zoom_level(view);
    switch (event->keyval) {
        case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add:
            set_level(view, zoom, zoom_step_in(level));
            return TRUE;
        case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract:
            set_level(view, zoom, zoom_step_out(level));
            return TRUE;
        case GDK_KEY_0: case GDK_KEY_KP_0: case GDK_KEY_KP_Insert:
            set_level(view, zoom, kDefaultZoom);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean on_scroll(WebKitWebView* view, GdkEventScroll* event, Zoom* zoom) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK) return FALSE;
    int steps = 0;
    if (event->direction == GDK_SCROLL_UP) steps = 1;
    else if (event->direction == GDK_SCROLL_DOWN) steps = -1;
    else if (event->direction == GDK_SCROLL_SMOOTH) {
        zoom->scroll -= event->delta_y;
        steps = static_cast<int>(zoom->scroll);  // whole notches only
        zoom->scroll -= steps;
    }
    double level = webkit_web_view_get_zoom_level(view);
    for (; steps > 0; --steps) level = zoom_step_in(level);
    for (; steps < 0; ++steps) level = zoom_step_out(level);
    set_level(view, zoom, level);
    return TRUE;  // Ctrl+wheel zooms; it does not also scroll the page
}

}  // namespace

void connect_page_zoom(WebKitWebView* view, const std::string& label, const std::string& app_identifier) {
    Zoom* zoom = util::attach_data(view, "casement-zoom", std::make_unique<Zoom>(Zoom{label, ""}));
    if (auto config = util::config_dir(util::process_environment(), util::user_database_home()))
        zoom->directory = *config + "/" + app_identifier;
    if (!zoom->directory.empty())
        if (auto level = read_zoom_level(read_file(zoom->directory + "/" + kFileName), label))
            webkit_web_view_set_zoom_level(view, *level);
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_press), zoom);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), zoom);
}

}  // namespace shell
