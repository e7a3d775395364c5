// Tells the page it runs inside Casement and creates the internals object.
(function () {
  'use strict';
  if (!('isCasement' in window)) {
    Object.defineProperty(window, 'isCasement', { value: true, enumerable: true });
  }
  if (!window.__CASEMENT_INTERNALS__) {
    Object.defineProperty(window, '__CASEMENT_INTERNALS__', {
      value: { plugins: {} },
      configurable: false,
      writable: false,
    });
  }
})();
