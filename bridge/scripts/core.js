// Custom-protocol addresses, the document's callback registry and invoke.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__VELTO_INTERNALS__

  function define(name, value) {
    Object.defineProperty(internals, name, { value })
  }

  // Web views that serve custom protocols under a host of the http(s)
  // scheme name the protocol in the host; the others take it as the scheme.
  const protocolInHost = osName === 'windows' || osName === 'android'

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return protocolInHost
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  // Callback id -> function. Ids are random and unchecked: a colliding
  // registration replaces the earlier one.
  const callbacks = new Map()

  const randomId = new Uint32Array(1)
  function newCallbackId() {
    window.crypto.getRandomValues(randomId)
    return randomId[0]
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId()
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[VELTO] Couldn't find callback id ${id}. This might happen when the app is reloaded while Brask is running an asynchronous operation.`
      )
    }
  }

  // Calls made before the dispatcher exists wait here, in order, and are
  // flushed by a 50 ms check that the first of them starts.
  const pending = []
  let pendingCheck = null

  function dispatch(message) {
    if (typeof internals.ipc === 'function' && pending.length === 0) {
      internals.ipc(message)
      return
    }
    pending.push(message)
    if (pendingCheck === null) {
      pendingCheck = setInterval(() => {
        if (typeof internals.ipc !== 'function') {
          return
        }
        clearInterval(pendingCheck)
        pendingCheck = null
        for (const queued of pending.splice(0)) {
          internals.ipc(queued)
        }
      }, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((response) => {
        resolve(response)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)
      dispatch({ cmd, callback, error, payload, options })
    })
  }

  define('convertFileSrc', convertFileSrc)
  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)
  define('invoke', invoke)
})()
