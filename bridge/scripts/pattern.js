// The messaging pattern of this host, deep-frozen so that no page script can
// switch the dispatcher to another one.
;(function () {
  function deepFreeze(object) {
    for (const key of Reflect.ownKeys(object)) {
      const value = object[key]
      if (value !== null && typeof value === 'object') {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__VELTO_INTERNALS__, '__VELTO_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__)
  })
})()
