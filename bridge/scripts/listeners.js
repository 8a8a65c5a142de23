// Event delivery: the host evaluates a call of this function with the event
// and the ids of the listeners that receive it. Ids that this document does
// not know (listeners of an earlier document) are skipped.
;(function () {
  const functionName = __TEMPLATE_function_name__
  const registryName = __TEMPLATE_listeners_object_name__

  Object.defineProperty(window, functionName, {
    value: (eventData, ids) => {
      const registry = window[registryName]
      const listeners = registry && registry[eventData.event]
      if (!listeners) {
        return
      }
      for (const id of ids) {
        const listener = listeners[id]
        if (listener) {
          // One envelope for all handlers of this delivery, renamed per call.
          eventData.id = id
          window.__VELTO_INTERNALS__.runCallback(listener.handlerId, eventData)
        }
      }
    }
  })
})()
