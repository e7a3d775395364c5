#pragma once
// Downloads that never lose data. Each goes to the user's download directory
// (created when missing; the home directory when there is none), under a
// cleaned name, written to a temporary file beside it and renamed when
// complete to the first free name: "report.csv", "report (1).csv" ... An
// existing file is never replaced or deleted. A desktop notification tells
// the user how it ended, with Open and Show in folder when it succeeded; a
// failed download leaves nothing behind.

#include <webkit2/webkit2.h>

namespace shell {

// The handling lives as long as the context.
void attach_downloads(WebKitWebContext* context);

}  // namespace shell
