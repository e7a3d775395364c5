// Labels of the window and web view this page lives in.
(function () {
  'use strict';
  window.__CASEMENT_INTERNALS__.metadata = {
    currentWindow: { label: __WINDOW_LABEL__ },
    currentWebview: { windowLabel: __WINDOW_LABEL__, label: __WEBVIEW_LABEL__ },
  };
})();
