// Fallback transport: hands a request to the shell's relay, which alone can
// reach the native message handler (see message_relay.js).
(function () {
  'use strict';
  if (window.__CASEMENT_POST__) return;
  const waiting = new Map();
  let nextId = 1;
  document.addEventListener('casement-ipc-reply', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const cut = text.indexOf('\n');
    const id = Number(text.slice(0, cut));
    const settle = waiting.get(id);
    if (cut < 0 || !settle) return;
    waiting.delete(id);
    try {
      settle.resolve(JSON.parse(text.slice(cut + 1)));
    } catch (e) {
      settle.reject(new Error('unreadable reply to a command request'));
    }
  });
  Object.defineProperty(window, '__CASEMENT_POST__', {
    value: Object.freeze({
      postMessage(message) {
        return new Promise((resolve, reject) => {
          const { invokeKey, ...request } = message;
          const body = JSON.stringify(request);  // throws, and so rejects, on what JSON cannot hold
          const id = nextId++;
          waiting.set(id, { resolve, reject });
          document.dispatchEvent(new CustomEvent('casement-ipc-request',
            { detail: id + '\n' + String(invokeKey) + '\n' + body }));
        });
      },
    }),
  });
})();
