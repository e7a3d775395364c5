/*
 * Decides whether the web view keeps the engine's compositing default: detect_acceleration()
 * gathers what this machine and its environment say, and choose_acceleration() judges from its
 * arguments alone.
 */
#include "shell/window/acceleration.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>

namespace shell {

Acceleration choose_acceleration(bool has_render_node, const char* libgl_always_software,
                                 bool automation) {
    if (automation) return Acceleration::EngineDefault;
    // Unset, empty, "0" and "false" do not force software; another value, such as "1", does, even
    // with a render node.
    const bool forced_software = libgl_always_software && *libgl_always_software &&
                                 std::strcmp(libgl_always_software, "0") != 0 &&
                                 std::strcmp(libgl_always_software, "false") != 0;
    return has_render_node && !forced_software ? Acceleration::EngineDefault : Acceleration::Never;
}

bool has_render_node(const char* dri_directory) {
    bool render_node = false;
    // A directory that cannot be opened counts as having no render node.
    if (DIR* dri = opendir(dri_directory)) {
        while (dirent* entry = readdir(dri))
            if (std::strncmp(entry->d_name, "renderD", 7) == 0) render_node = true;
        closedir(dri);
    }
    return render_node;
}

Acceleration detect_acceleration(bool automation) {
    return choose_acceleration(has_render_node("/dev/dri"), std::getenv("LIBGL_ALWAYS_SOFTWARE"),
                               automation);
}

}  // namespace shell
