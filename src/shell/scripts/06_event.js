// Event facility: removing a listener that the page registered.
Object.defineProperty(window.__CASEMENT_INTERNALS__.plugins, 'event', {
  value: Object.freeze({
    unregisterListener(event, eventId) {
      const handlers = window.__CASEMENT_INTERNALS__.eventListeners.get(event);
      if (handlers) handlers.delete(eventId);
      window.__CASEMENT_INTERNALS__.unregisterCallback(eventId);
    },
  }),
  enumerable: true,
});
