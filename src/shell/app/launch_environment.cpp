#include "shell/app/launch_environment.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "shell/window/acceleration.h"
#include "util/session_bus_address.h"

namespace shell {

bool automation_requested() {
    const char* value = std::getenv("CASEMENT_AUTOMATION");
    return value && std::strcmp(value, "true") == 0;
}

void scrub_inspector_environment() {
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

std::string take_session_startup_id() {
    const char* value = std::getenv("DESKTOP_AUTOSTART_ID");
    std::string id = value ? value : "";
    g_unsetenv("DESKTOP_AUTOSTART_ID");
    return id;
}

void prepare_launch_environment() {
    const bool automation = automation_requested();
    if (!automation) scrub_inspector_environment();
    // Without a GPU the web view draws without OpenGL, and its frames come in
    // shared memory: the DMA-BUF renderer would only load software OpenGL
    // into this process, about 6 MiB for nothing. A user's own setting wins.
    if (detect_acceleration(automation) == Acceleration::Never)
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // Without a bus socket the variable stays unset: the web process's sandbox
    // would otherwise try to bind a directory that does not exist.
    if (auto address = util::derived_session_bus_address_to_export(
            util::process_environment(), static_cast<unsigned>(geteuid())))
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), TRUE);
}

}  // namespace shell
