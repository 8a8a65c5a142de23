// Pieces shared by the classes of the window, webview and webviewWindow
// namespaces; not a namespace of its own.
const { invoke } = require('./core')
const { PhysicalPosition } = require('./dpi')
const { VeltoEvent } = require('./event')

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

module.exports = { defineMethod, listenDragDrop, localEvents, parentLabel, snake }
