// Pieces shared by the classes of the window, webview and webviewWindow
// namespaces; not a namespace of its own.
const { invoke } = require('./core')
const { PhysicalPosition } = require('./dpi')
const { VeltoEvent, emit, emitTo, listen, once } = require('./event')

// Names that never reach the host: a Window (or web view) announces its own
// creation, or the failure of it, to the listeners of that one object.
const LOCAL_EVENTS = ['velto://created', 'velto://error']

// The local half of listen/once/emit for LOCAL_EVENTS, shared by Window,
// Webview and WebviewWindow. `this.listeners` maps a name to its handlers.
const localEvents = {
  isLocal: (event) => LOCAL_EVENTS.includes(event),

  add(object, event, handler) {
    ;(object.listeners[event] ||= []).push(handler)
    return async () => {
      const handlers = object.listeners[event] || []
      const at = handlers.indexOf(handler)
      if (at >= 0) handlers.splice(at, 1)
    }
  },

  emit(object, event, payload) {
    for (const handler of [...(object.listeners[event] || [])]) {
      handler({ event, id: -1, payload })
    }
  },

  // Creates the host object and then tells the local listeners how it went.
  create(object, cmd, args) {
    invoke(cmd, args).then(
      () => object.emit('velto://created'),
      (e) => object.emit('velto://error', e)
    )
  }
}

const parentLabel = (parent) =>
  typeof parent === 'string' ? parent : parent ? parent.label : undefined

// camelCase member name -> snake_case command name.
const snake = (name) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)

// Adds a method the way a class body would: writable, not enumerable.
function defineMethod(prototype, name, method) {
  Object.defineProperty(prototype, name, {
    value: method,
    writable: true,
    configurable: true,
    enumerable: false
  })
}

// listen, once, emit and emitTo for objects addressed as {kind, label}: the
// local creation events stay on the object, everything else goes to the host
// with the object's own target.
function defineEventMethods(prototype, kind) {
  const target = (object) => ({ target: { kind, label: object.label } })
  defineMethod(prototype, 'listen', async function (event, handler) {
    if (localEvents.isLocal(event)) return localEvents.add(this, event, handler)
    return listen(event, handler, target(this))
  })
  defineMethod(prototype, 'once', async function (event, handler) {
    if (localEvents.isLocal(event)) {
      const unlisten = localEvents.add(this, event, (envelope) => {
        unlisten()
        handler(envelope)
      })
      return unlisten
    }
    return once(event, handler, target(this))
  })
  defineMethod(prototype, 'emit', async function (event, payload) {
    if (localEvents.isLocal(event)) return localEvents.emit(this, event, payload)
    return emit(event, payload)
  })
  defineMethod(prototype, 'emitTo', async function (targetLabel, event, payload) {
    if (localEvents.isLocal(event)) return localEvents.emit(this, event, payload)
    return emitTo(targetLabel, event, payload)
  })
}

// The four drag events as one handler; positions become PhysicalPosition.
async function listenDragDrop(object, handler) {
  const position = (payload) => new PhysicalPosition(payload.position)
  const unlisteners = [
    await object.listen(VeltoEvent.DRAG_ENTER, (e) =>
      handler({ ...e, payload: { type: 'enter', paths: e.payload.paths, position: position(e.payload) } })
    ),
    await object.listen(VeltoEvent.DRAG_OVER, (e) =>
      handler({ ...e, payload: { type: 'over', position: position(e.payload) } })
    ),
    await object.listen(VeltoEvent.DRAG_DROP, (e) =>
      handler({ ...e, payload: { type: 'drop', paths: e.payload.paths, position: position(e.payload) } })
    ),
    await object.listen(VeltoEvent.DRAG_LEAVE, (e) => handler({ ...e, payload: { type: 'leave' } }))
  ]
  return async () => {
    for (const unlisten of unlisteners) await unlisten()
  }
}

module.exports = { defineEventMethods, defineMethod, listenDragDrop, localEvents, parentLabel, snake }
