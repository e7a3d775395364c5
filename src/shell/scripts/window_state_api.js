// Adds window.__CASEMENT__.windowState when the page-side API object exists.
(function () {
  'use strict';
  const api = window.__CASEMENT__;
  if (!api || Object.prototype.hasOwnProperty.call(api, 'windowState')) return;
  const invoke = (cmd, args) => api.core.invoke(cmd, args);

  const StateFlags = {};
  for (const [name, value] of [['SIZE', 1], ['POSITION', 2], ['MAXIMIZED', 4], ['VISIBLE', 8],
    ['DECORATIONS', 16], ['FULLSCREEN', 32], ['ALL', 63]]) {
    StateFlags[name] = value;
    StateFlags[value] = name;
  }
  Object.freeze(StateFlags);

  const withFlags = (args, flags) => (flags === undefined ? args : { ...args, flags });
  const windowState = Object.freeze({
    StateFlags,
    filename: () => invoke('plugin:window-state|filename', {}),
    restoreState: (label, flags) =>
      invoke('plugin:window-state|restore_state', withFlags({ label }, flags)).then(() => {}),
    restoreStateCurrent: (flags) => invoke('plugin:window-state|restore_state',
      withFlags({ label: window.__CASEMENT_INTERNALS__.metadata.currentWindow.label }, flags))
      .then(() => {}),
    saveWindowState: (flags) =>
      invoke('plugin:window-state|save_window_state', withFlags({}, flags)).then(() => {}),
  });
  Object.defineProperty(api, 'windowState', {
    value: windowState, enumerable: false, configurable: false, writable: false,
  });
})();
