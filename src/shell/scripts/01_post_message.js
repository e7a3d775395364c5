// Fallback transport: hands a request to the native script-message handler.
(function () {
  'use strict';
  if (window.__CASEMENT_POST__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.casementIpc;
  Object.defineProperty(window, '__CASEMENT_POST__', {
    value: Object.freeze({
      postMessage(message) {
        if (!handler) return Promise.reject(new Error('script message handler unavailable'));
        return handler.postMessage(message);
      },
    }),
  });
})();
