#pragma once
// The shell's own URL schemes: its built-in content, and the requests the
// page sends over the scheme transport.

#include "config/url.h"

namespace shell {

inline constexpr const char* kContentScheme = "casement";
inline constexpr const char* kRequestScheme = "casement-ipc";

// The shell's own content address: casement://localhost/
config::Url content_address();

}  // namespace shell
