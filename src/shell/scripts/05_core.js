// The core bundle: bridge pattern, message hand-off, invoke, callbacks and
// channels, and event delivery. Placeholders are filled in by the shell.
__FREEZE_PROTOTYPE__
(function () {
  'use strict';
  const internals = window.__CASEMENT_INTERNALS__;
  const INVOKE_KEY = __INVOKE_KEY__;

  Object.defineProperty(window, '__CASEMENT_PATTERN__', {
    value: Object.freeze({ pattern: 'brownfield' }),
  });

  // Message part: the plain pattern hands every request straight to the transport.
  Object.defineProperty(internals, 'postMessage', {
    value: function (request) {
      internals.postRequest(request);
    },
  });

  // Random identifiers, drawn from the engine's generator a block at a time.
  const randomBlock = new Uint32Array(256);
  let nextRandom = randomBlock.length;
  function uid() {
    if (nextRandom === randomBlock.length) {
      window.crypto.getRandomValues(randomBlock);
      nextRandom = 0;
    }
    return randomBlock[nextRandom++];
  }

  // Callbacks live in a map, not as properties of window: adding and
  // deleting globals on every call would slow the whole page down.
  const callbacks = new Map();

  function transformCallback(callback, once) {
    let id = uid();
    while (callbacks.has(id)) id = uid();
    callbacks.set(id, (result) => {
      if (once) callbacks.delete(id);
      return callback && callback(result);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, value) {
    const callback = callbacks.get(Number(id));
    if (callback) callback(value);
  }

  // Requests made before the message part exists wait here, retried every 50 ms.
  const pending = [];
  let retryTimer = null;
  function flush() {
    if (typeof internals.postMessage !== 'function') {
      if (retryTimer === null) {
        retryTimer = setTimeout(() => {
          retryTimer = null;
          flush();
        }, 50);
      }
      return;
    }
    while (pending.length) internals.postMessage(pending.shift());
  }

  function invoke(cmd, args = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        resolve(value);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((value) => {
        reject(value);
        unregisterCallback(callback);
      }, true);
      pending.push({ cmd, callback, error, payload: args, options, invokeKey: INVOKE_KEY });
      flush();
    });
  }

  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage || (() => {});
      this.id = transformCallback((message) => this.onmessage(message), false);
    }
    toJSON() {
      return '__CHANNEL__:' + this.id;
    }
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return protocol + '://localhost/' + encodeURIComponent(filePath);
  }

  Object.defineProperty(internals, 'invoke', { value: invoke });
  Object.defineProperty(internals, 'transformCallback', { value: transformCallback });
  Object.defineProperty(internals, 'unregisterCallback', { value: unregisterCallback });
  Object.defineProperty(internals, 'runCallback', { value: runCallback });
  Object.defineProperty(internals, 'convertFileSrc', { value: convertFileSrc });
  Object.defineProperty(internals, 'Channel', { value: Channel });
  Object.defineProperty(internals, 'osName', { value: __OS_NAME__ });
  Object.defineProperty(internals, 'contentScheme', { value: __CONTENT_SCHEME__ });

  // Event part: the shell delivers events to the listeners a page registered.
  const listeners = new Map();
  Object.defineProperty(internals, 'eventListeners', { value: listeners });
  Object.defineProperty(internals, 'dispatchEvent', {
    value: function (event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) return;
      for (const handler of Array.from(handlers.values())) handler({ event, payload });
    },
  });
})();
