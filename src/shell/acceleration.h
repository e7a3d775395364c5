#pragma once
// Whether the web view composites with OpenGL. Without a GPU, WebKit's
// compositing falls back to software OpenGL, which costs memory and time and
// buys nothing: then the web view draws without it. WebGL keeps working.

#include <string>

namespace shell {

enum class Acceleration { EngineDefault, Never };

// `has_render_node`: a /dev/dri/renderD* device exists.
// `libgl_always_software`: the LIBGL_ALWAYS_SOFTWARE variable's value, if set.
Acceleration choose_acceleration(bool has_render_node, const char* libgl_always_software);

// Looks at this machine.
Acceleration detect_acceleration();

}  // namespace shell
