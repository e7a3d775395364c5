// The shell's own world, in the top document: tells the shell whether the
// document has anything in it yet, at DOMContentLoaded, at load and as the
// document changes (at most every 250 ms), until it has; again when the
// document comes back from the page cache. Anything counts that the engine's
// bare frame for an empty answer or about:blank lacks: text (a script's or a
// style sheet's too, as the page is at work) or another element. A page
// cannot reach this world, so it cannot speak for its document here; the
// shell reads page state only this way, as evaluating a script would give
// the page a user's activation.
(function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers.casementContent;
  if (!handler) return;
  const bare = new Set(['HTML', 'HEAD', 'BODY', 'META', 'TITLE', 'PRE', 'BR']);
  function hasContent() {
    const root = document.documentElement;
    if (!root) return false;
    if (root.textContent.trim() !== '') return true;
    for (const element of root.getElementsByTagName('*'))
      if (!bare.has(element.tagName.toUpperCase())) return true;
    return false;
  }
  let shown = false;
  let hidden = false;
  let timer = 0;
  const observer = new MutationObserver(() => {
    if (!timer) timer = setTimeout(report, 250);
  });
  function report() {
    timer = 0;
    if (hidden) return;
    const has = hasContent();
    if (has && !shown) {
      shown = true;
      observer.disconnect();
    }
    handler.postMessage({ url: location.href, hasContent: has });
  }
  observer.observe(document, { childList: true, subtree: true, characterData: true });
  document.addEventListener('DOMContentLoaded', report);
  window.addEventListener('load', report);
  window.addEventListener('pagehide', () => { hidden = true; });
  window.addEventListener('pageshow', (event) => {
    hidden = false;
    if (event.persisted) report();
  });
})();
