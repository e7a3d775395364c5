// The shell's own world, in the top document: tells the shell whether the
// focus is in one of the document's frames, at the start and as it moves, so
// that the shell knows without asking the page (which would give it a user's
// activation). A page cannot reach this world.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers.casementFocus;
  if (!handler) return;
  let last = null;
  function report() {
    const active = document.activeElement;
    const inFrame = !!active && (active.tagName === 'IFRAME' || active.tagName === 'FRAME');
    if (inFrame === last) return;
    last = inFrame;
    handler.postMessage({ inFrame });
  }
  // The active element may only change once the event is over.
  function moved() {
    report();
    setTimeout(report, 0);
  }
  for (const type of ['focusin', 'focusout', 'focus', 'blur'])
    window.addEventListener(type, moved, true);
  window.addEventListener('pageshow', () => {
    last = null;
    report();
  });
  report();
})();
