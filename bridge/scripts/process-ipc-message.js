// Turns a call payload into a request body. Byte buffers and plain arrays go
// out as they are (the engine sends their bytes, or an array's text form);
// everything else becomes JSON, with Maps, byte buffers and objects that know
// their own wire form rewritten on the way.
function processIpcMessage(message) {
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message }
  }
  const data = JSON.stringify(message, (_key, value) => {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return Array.from(value)
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    }
    if (
      value !== null &&
      typeof value === 'object' &&
      typeof value.__VELTO_TO_IPC_KEY__ === 'function'
    ) {
      return value.__VELTO_TO_IPC_KEY__()
    }
    return value
  })
  return { contentType: 'application/json', data }
}
