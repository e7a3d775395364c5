// The shell's own script world, in every frame: tells the shell when the
// document's alert(), confirm() or prompt() starts and ends
// (dialog_marker.js), with the document's origin as this world reads it. A
// page cannot reach this world, nor change what it reads.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers.casementDialog;
  if (!handler) return;
  document.addEventListener('casement-dialog', (event) => {
    if (event.detail === 'start' || event.detail === 'end')
      handler.postMessage({ dialog: event.detail, origin: String(self.origin) });
  });
})();
