// Runs in the shell's own script world, in the top frame only. The message
// handler exists in this world alone, so neither the page's script nor any
// frame can reach it; the page's world hands requests over as DOM events
// with string details, "<id>\n<invoke key>\n<body>", and gets the replies
// back the same way, "<id>\n<reply JSON>". Each request is stamped with the
// origin of the document that sends it, which the page cannot change.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.casementIpc;
  const origin = window.location.origin;
  document.addEventListener('casement-ipc-request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const first = text.indexOf('\n');
    const second = first < 0 ? -1 : text.indexOf('\n', first + 1);
    if (second < 0) return;
    const id = text.slice(0, first);
    const answer = (reply) => {
      document.dispatchEvent(new CustomEvent('casement-ipc-reply',
        { detail: id + '\n' + JSON.stringify(reply) }));
    };
    handler.postMessage({ key: text.slice(first + 1, second), origin, body: text.slice(second + 1) })
      .then(answer, (e) => answer({ ok: false, value: String(e && e.message ? e.message : e) }));
  });
})();
