// Path separator and list delimiter of the host's file system.
const internals = window.__VELTO_INTERNALS__
if (!internals.plugins) {
  Object.defineProperty(internals, 'plugins', { value: {} })
}
Object.defineProperty(internals.plugins, 'path', {
  value: { sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ }
})
