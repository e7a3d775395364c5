// The shell's own script world, in every frame: tells the shell when the
// document's alert(), confirm() or prompt() starts, with its message, and
// when it ends (dialog_marker.js), with the document's origin as this world
// reads it. A page cannot reach this world, nor change what it reads.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers.casementDialog;
  if (!handler) return;
  const start = 'start:';
  document.addEventListener('casement-dialog', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const origin = String(self.origin);
    if (detail === 'end')
      handler.postMessage({ dialog: 'end', origin });
    else if (detail.startsWith(start))
      handler.postMessage({ dialog: 'start', origin, message: detail.slice(start.length) });
  });
})();
