// event: listening to and emitting events through the event family. A page
// listener is a callback of the registry plus a host registration; removing
// one drops the callback first and then the host's record.
const { invoke, transformCallback } = require('./core')

const VeltoEvent = Object.freeze({
  WINDOW_RESIZED: 'velto://resize',
  WINDOW_MOVED: 'velto://move',
  WINDOW_CLOSE_REQUESTED: 'velto://close-requested',
  WINDOW_DESTROYED: 'velto://destroyed',
  WINDOW_FOCUS: 'velto://focus',
  WINDOW_BLUR: 'velto://blur',
  WINDOW_SCALE_FACTOR_CHANGED: 'velto://scale-change',
  WINDOW_THEME_CHANGED: 'velto://theme-changed',
  WINDOW_CREATED: 'velto://window-created',
  WEBVIEW_CREATED: 'velto://webview-created',
  DRAG_ENTER: 'velto://drag-enter',
  DRAG_OVER: 'velto://drag-over',
  DRAG_DROP: 'velto://drag-drop',
  DRAG_LEAVE: 'velto://drag-leave'
})

// A string names every receiver with that label.
function eventTarget(target) {
  return typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target
}

async function unlisten(event, eventId) {
  window.__VELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
  return invoke('plugin:event|unlisten', { event, eventId })
}

async function listen(event, handler, options) {
  const given = options && options.target
  const target =
    typeof given === 'string' || (given !== null && typeof given === 'object')
      ? eventTarget(given)
      : { kind: 'Any' }
  const eventId = await invoke('plugin:event|listen', {
    event,
    target,
    handler: transformCallback(handler)
  })
  return async () => unlisten(event, eventId)
}

async function once(event, handler, options) {
  return listen(
    event,
    (envelope) => {
      unlisten(event, envelope.id).catch(() => {})
      return handler(envelope)
    },
    options
  )
}

async function emit(event, payload) {
  await invoke('plugin:event|emit', { event, payload })
}

async function emitTo(target, event, payload) {
  await invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload })
}

module.exports = { VeltoEvent, emit, emitTo, listen, once }
