// Sends command requests: over the casement-ipc scheme first, and if that
// is blocked (a content policy, say), from then on over the message handler.
(function () {
  'use strict';
  const internals = window.__CASEMENT_INTERNALS__;
  const RESULT_NONE = 202;
  let useFallback = false;

  function settle(request, ok, value) {
    internals.runCallback(ok ? request.callback : request.error, value);
  }

  function encodeBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function rawBytes(payload) {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) {
      return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    }
    return null;
  }

  function sendByMessage(request) {
    const bytes = rawBytes(request.payload);
    const message = {
      cmd: request.cmd,
      callback: request.callback,
      error: request.error,
      invokeKey: request.invokeKey,
    };
    if (bytes) message.bytes = encodeBase64(bytes);
    else message.payload = request.payload === undefined ? {} : request.payload;
    window.__CASEMENT_POST__.postMessage(message).then(
      (reply) => {
        if (!reply || reply.none) return;  // dropped: no answer is given
        settle(request, !!reply.ok, reply.value);
      },
      (e) => settle(request, false, String(e && e.message ? e.message : e)));
  }

  // One header each way: every header costs the engine work per request.
  function sendByScheme(request) {
    const bytes = rawBytes(request.payload);
    const headers = { 'Casement-Invoke-Key': request.invokeKey };
    let body;
    if (bytes) {
      body = bytes;
      headers['Content-Type'] = 'application/octet-stream';
    } else {
      body = JSON.stringify(request.payload === undefined ? {} : request.payload);
      if (body === undefined) body = 'null';
    }
    const url = 'casement-ipc://localhost/' + encodeURIComponent(request.cmd) +
      '?callback=' + request.callback + '&error=' + request.error;
    fetch(url, { method: 'POST', body, headers }).then(
      (response) => {
        if (response.status === RESULT_NONE) return;  // dropped: no answer is given
        return response.text().then((text) => {
          let reply = null;
          try {
            reply = JSON.parse(text);
          } catch (e) {
            // reported below
          }
          if (response.status === 200 && reply && typeof reply === 'object') {
            settle(request, !!reply.ok, reply.value);
          } else {
            settle(request, false, typeof reply === 'string' ? reply : text);
          }
        });
      },
      () => {
        console.warn('casement: the casement-ipc scheme is blocked; using the message handler');
        useFallback = true;
        sendByMessage(request);
      });
  }

  Object.defineProperty(internals, 'postRequest', {
    value: function (request) {
      if (useFallback) sendByMessage(request);
      else sendByScheme(request);
    },
  });
})();
