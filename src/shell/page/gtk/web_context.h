#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "util/glib_holders.h"
#include "util/result.h"

namespace shell {

// The persistent web context for a data directory: website data and caches
// under it, cookies in its plain-text file "cookies", the web process
// sandboxed, and remote automation only when asked for.
util::Result<util::GObjectPtr<WebKitWebContext>> create_web_context(const std::string& data_dir,
                                                                    bool automation);

}  // namespace shell
