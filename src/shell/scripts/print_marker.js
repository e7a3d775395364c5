// The page's world, top frame only: the top-level document's print() says,
// from inside the call, that it is the one printing. The call stays the
// engine's own (synchronous, with its print events); the shell's relay in
// its own world carries the two DOM events to the shell. Frames cannot reach
// this document's events unless they are of its origin.
(function () {
  'use strict';
  const enginePrint = window.print;
  if (typeof enginePrint !== 'function') return;
  const say = (phase) => document.dispatchEvent(new CustomEvent('casement-print', { detail: phase }));
  try {
    Object.defineProperty(window, 'print', {
      value: function print() {
        say('start');
        try {
          return enginePrint.call(window);
        } finally {
          say('end');
        }
      },
      writable: false,
      configurable: false,
    });
  } catch (e) {
    // Without the marker, the page's print() needs the user's input.
  }
})();
