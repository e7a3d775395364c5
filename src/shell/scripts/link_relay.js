// The shell's own script world, in every frame: tells the shell of each
// click that the user made on a mail or phone link, with the link's address
// and whether the document is the top-level one or a frame. A page cannot
// reach this world, nor make an event that the engine calls trusted.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers.casementLink;
  if (!handler) return;
  const place = window === window.top ? 'top' : 'frame';
  window.addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    for (const node of event.composedPath()) {
      if (node.localName !== 'a' && node.localName !== 'area') continue;
      const href = typeof node.href === 'string' ? node.href : '';
      if (/^(mailto|tel):/i.test(href)) handler.postMessage({ place, href });
      return;
    }
  }, true);
})();
