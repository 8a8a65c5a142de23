// Hands each page message to the transport. Under the brownfield pattern the
// message goes out as it is; an isolation origin would name a sandboxed frame
// that rewrites messages first, which this host does not provide, so any
// other pattern is refused.
;(function () {
  const pattern = window.__VELTO_INTERNALS__.__VELTO_PATTERN__.pattern
  const isolationOrigin = __TEMPLATE_isolation_origin__

  Object.defineProperty(window.__VELTO_INTERNALS__, 'ipc', {
    value: Object.freeze((message) => {
      if (pattern !== 'brownfield' || isolationOrigin !== '') {
        throw new Error(`[VELTO] the messaging pattern ${pattern} is not supported`)
      }
      window.__VELTO_INTERNALS__.postMessage(message)
    })
  })
})()
