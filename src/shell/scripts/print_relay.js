// The shell's own script world, in every frame: tells the shell of each
// button or key press that the user made in a document, and whether that
// document is the top-level one or a frame; in the top frame, also when the
// top-level document's own print() starts and ends (print_marker.js). A page
// cannot reach this world, nor make an event that the engine calls trusted.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers.casementPrint;
  if (!handler) return;
  const top = window === window.top;
  const place = top ? 'top' : 'frame';
  const pressed = (event) => {
    if (event.isTrusted) handler.postMessage({ input: place });
  };
  for (const type of ['mousedown', 'keydown', 'touchstart'])
    window.addEventListener(type, pressed, true);
  if (!top) return;
  const origin = window.location.origin;
  document.addEventListener('casement-print', (event) => {
    if (event.detail === 'start' || event.detail === 'end')
      handler.postMessage({ print: event.detail, origin });
  });
})();
