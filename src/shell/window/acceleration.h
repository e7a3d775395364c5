#pragma once
// Whether the web view composites with OpenGL. Without a GPU, WebKit's
// compositing falls back to software OpenGL, which costs memory and time and
// buys nothing: then the web view draws without it. WebGL keeps working.

#include <string>

namespace shell {

enum class Acceleration { EngineDefault, Never };

// `has_render_node`: a /dev/dri/renderD* device exists.
// `libgl_always_software`: the LIBGL_ALWAYS_SOFTWARE variable's value, if set.
// `automation`: a WebDriver session may drive the view. Its screenshots never
// come back from a view that draws without compositing, and automation runs
// on exactly the machines without a GPU: it keeps the engine's default.
Acceleration choose_acceleration(bool has_render_node, const char* libgl_always_software,
                                 bool automation);

// Whether `dri_directory` (/dev/dri on this machine) holds a render node.
bool has_render_node(const char* dri_directory);

// Looks at this machine.
Acceleration detect_acceleration(bool automation);

}  // namespace shell
