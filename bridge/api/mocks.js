// mocks: test doubles for page code that runs without the host (a browser
// test runner, for example). They install replacement members on the
// internals object; the bridge's own members are read-only, so inside the
// application they refuse with an error instead of half-replacing the bridge.

function internals() {
  if (!window.__VELTO_INTERNALS__) window.__VELTO_INTERNALS__ = {}
  return window.__VELTO_INTERNALS__
}

function eventInternals() {
  if (!window.__VELTO_EVENT_PLUGIN_INTERNALS__) window.__VELTO_EVENT_PLUGIN_INTERNALS__ = {}
  return window.__VELTO_EVENT_PLUGIN_INTERNALS__
}

function assign(object, name, value) {
  if (!Reflect.set(object, name, value) || object[name] !== value) {
    throw new Error(`[VELTO] mocks cannot replace the read-only member ${name} of the bridge`)
  }
}

// A callback registry of the bridge's form, for pages without the bridge.
function mockCallbacks(target) {
  const callbacks = new Map()
  const unregisterCallback = (id) => callbacks.delete(id)
  assign(target, 'callbacks', callbacks)
  assign(target, 'unregisterCallback', unregisterCallback)
  assign(target, 'transformCallback', (callback, once = false) => {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0]
    callbacks.set(id, (data) => {
      if (once) unregisterCallback(id)
      return callback && callback(data)
    })
    return id
  })
  assign(target, 'runCallback', (id, data) => {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(`[VELTO] Couldn't find callback id ${id}.`)
    }
  })
}

// Replaces invoke with `handler(cmd, args, options)`. With the option
// shouldMockEvents the event family is answered in the page itself: listen
// records the handler, emit and emit_to run every handler of the name,
// unlisten forgets it.
function mockIPC(handler, options = {}) {
  const target = internals()
  mockCallbacks(target)
  const listeners = new Map() // event name -> [{ id, handler }]
  let nextListenerId = 0

  const events = {
    'plugin:event|listen': ({ event, handler: handlerId }) => {
      const id = nextListenerId++
      if (!listeners.has(event)) listeners.set(event, [])
      listeners.get(event).push({ id, handler: handlerId })
      return id
    },
    'plugin:event|unlisten': ({ event, eventId }) => {
      const list = listeners.get(event) || []
      listeners.set(
        event,
        list.filter((listener) => listener.id !== eventId)
      )
      return null
    },
    'plugin:event|emit': ({ event, payload }) => {
      for (const listener of [...(listeners.get(event) || [])]) {
        target.runCallback(listener.handler, { event, payload: payload ?? null, id: listener.id })
      }
      return null
    }
  }
  events['plugin:event|emit_to'] = events['plugin:event|emit']

  assign(target, 'invoke', async (cmd, args = {}, invokeOptions) => {
    if (options.shouldMockEvents && cmd in events) return events[cmd](args)
    return handler(cmd, args, invokeOptions)
  })
  if (options.shouldMockEvents) {
    assign(eventInternals(), 'unregisterListener', (event, eventId) => {
      const listener = (listeners.get(event) || []).find((l) => l.id === eventId)
      if (listener) target.unregisterCallback(listener.handler)
    })
  }
}

// Makes `current` the label of this document's window and web view.
function mockWindows(current, ..._additionalWindows) {
  assign(internals(), 'metadata', {
    currentWindow: { label: current },
    currentWebview: { windowLabel: current, label: current }
  })
}

function mockConvertFileSrc(osName) {
  assign(internals(), 'convertFileSrc', (filePath, protocol = 'asset') => {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `http://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  })
}

// Removes what the other mocks installed; the bridge's own members stay.
function clearMocks() {
  const target = window.__VELTO_INTERNALS__
  if (target && typeof target === 'object') {
    for (const name of [
      'invoke',
      'transformCallback',
      'unregisterCallback',
      'runCallback',
      'callbacks',
      'convertFileSrc',
      'metadata'
    ]) {
      Reflect.deleteProperty(target, name)
    }
  }
  const events = window.__VELTO_EVENT_PLUGIN_INTERNALS__
  if (events && typeof events === 'object') Reflect.deleteProperty(events, 'unregisterListener')
}

module.exports = { clearMocks, mockConvertFileSrc, mockIPC, mockWindows }
