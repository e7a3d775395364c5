// The page's world, in every frame: each document's alert(), confirm() and
// prompt() say, from inside the call, that the call starts (with the message
// that the dialog will show) and that it ended. The calls stay the engine's
// own; the shell's relay in its own world carries the two DOM events to the
// shell, stamped with the document's origin. A document cannot reach the
// events of another origin's document, and what this script uses is taken
// before the page's own scripts run.
(function () {
  'use strict';
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Marker = CustomEvent;
  const text = String;
  const page = document;
  const say = (phase) => apply(dispatch, page, [new Marker('casement-dialog', { detail: phase })]);
  for (const name of ['alert', 'confirm', 'prompt']) {
    const engine = window[name];
    if (typeof engine !== 'function') continue;
    const marked = {
      [name](...args) {
        // Converted once, here: the engine shows what the shell was told.
        if (args.length) args[0] = text(args[0]);
        say('start:' + (args.length ? args[0] : ''));
        try {
          return apply(engine, window, args);
        } finally {
          say('end');
        }
      },
    }[name];
    try {
      Object.defineProperty(window, name, {
        value: marked, writable: false, configurable: false, enumerable: true,
      });
    } catch (e) {
      // Unmarked, the call's dialog names no one.
    }
  }
})();
