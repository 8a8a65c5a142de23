// Page half of removing an event listener: drops the handler's callback; the
// registry entry stays, so a late delivery only warns.
Object.defineProperty(window, '__VELTO_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener: (event, eventId) => __RAW_unlisten__
  }
})
