// Path facility: the platform's separators.
Object.defineProperty(window.__CASEMENT_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: '/', delimiter: ':' }),
  enumerable: true,
});
