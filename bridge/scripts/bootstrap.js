// Marks the page as hosted and creates the internals object that the later
// bridge scripts add their members to. An object that is already there (and
// truthy) is kept.
Object.defineProperty(window, 'isVelto', { value: true })
if (!window.__VELTO_INTERNALS__) {
  Object.defineProperty(window, '__VELTO_INTERNALS__', { value: { plugins: {} } })
}
