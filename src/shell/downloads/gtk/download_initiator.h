#pragma once
// Who started a download. The engine reports a download with its address
// only, so the view's navigations and responses are followed, and the
// download is judged by the latest navigation to its address, the latest
// response from it and the window's committed document (download_start_rule.h).
// A response that would become a download that its document may not start is
// refused before it becomes one. The watch itself is downloads.h's
// watch_download_requests().

#include <webkit2/webkit2.h>

#include "shell/downloads/download_start_rule.h"

namespace shell {

// Who started `download`, as far as its view's watch can tell. A view that
// is not watched, or whose window has gone, vouches for nothing.
DownloadStartVerdict judge_started_download(WebKitDownload* download);

}  // namespace shell
