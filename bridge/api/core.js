// core: invoke and the callback registry of the bridge, channels, host
// resources held by id, and the plugin listener helpers.

// The member that the payload serialiser calls on objects that travel in a
// form of their own.
const SERIALIZE_TO_IPC_FN = '__VELTO_TO_IPC_KEY__'

// The internals object is read at every call, never kept, so that the mocks
// namespace can replace its members in a page without the host.
function internals() {
  return window.__VELTO_INTERNALS__
}

function invoke(cmd, args = {}, options) {
  return internals().invoke(cmd, args, options)
}

function transformCallback(callback, once = false) {
  return internals().transformCallback(callback, once)
}

function convertFileSrc(filePath, protocol = 'asset') {
  return internals().convertFileSrc(filePath, protocol)
}

function isVelto() {
  return !!window.isVelto
}

// The page end of a channel. The host numbers its messages from 0 and may
// deliver them out of order; the handler sees them in index order, each once.
// The callback is unregistered right after the last message once the end
// marker (which carries the number of messages sent) has been seen.
class Channel {
  #onmessage
  #nextIndex = 0
  #early = new Map() // index -> message that arrived before its turn
  #endIndex = undefined

  constructor(onmessage) {
    this.#onmessage = onmessage || (() => {})
    this.id = transformCallback((raw) => this.#receive(raw))
  }

  #receive(raw) {
    const index = raw.index
    if ('end' in raw) {
      if (index === this.#nextIndex) {
        this.cleanupCallback()
      } else {
        this.#endIndex = index
      }
      return
    }
    if (index !== this.#nextIndex) {
      this.#early.set(index, raw.message)
      return
    }
    this.#onmessage(raw.message)
    this.#nextIndex += 1
    while (this.#early.has(this.#nextIndex)) {
      const message = this.#early.get(this.#nextIndex)
      this.#early.delete(this.#nextIndex)
      this.#onmessage(message)
      this.#nextIndex += 1
    }
    if (this.#nextIndex === this.#endIndex) {
      this.cleanupCallback()
    }
  }

  cleanupCallback() {
    internals().unregisterCallback(this.id)
  }

  get onmessage() {
    return this.#onmessage
  }

  set onmessage(handler) {
    this.#onmessage = handler
  }

  // A channel travels as its reference "__CHANNEL__:<callback id>".
  [SERIALIZE_TO_IPC_FN]() {
    return `__CHANNEL__:${this.id}`
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

// A host object that the page holds by its handle id.
class Resource {
  #rid

  constructor(rid) {
    this.#rid = rid
  }

  get rid() {
    return this.#rid
  }

  async close() {
    return invoke('plugin:resources|close', { rid: this.rid })
  }
}

class PluginListener {
  constructor(plugin, event, channelId) {
    this.plugin = plugin
    this.event = event
    this.channelId = channelId
  }

  async unregister() {
    return invoke(`plugin:${this.plugin}|remove_listener`, {
      event: this.event,
      channelId: this.channelId
    })
  }
}

async function addPluginListener(plugin, event, callback) {
  const handler = new Channel(callback)
  await invoke(`plugin:${plugin}|register_listener`, { event, handler })
  return new PluginListener(plugin, event, handler.id)
}

async function checkPermissions(plugin) {
  return invoke(`plugin:${plugin}|check_permissions`)
}

async function requestPermissions(plugin) {
  return invoke(`plugin:${plugin}|request_permissions`)
}

module.exports = {
  Channel,
  PluginListener,
  Resource,
  SERIALIZE_TO_IPC_FN,
  addPluginListener,
  checkPermissions,
  convertFileSrc,
  invoke,
  isVelto,
  requestPermissions,
  transformCallback
}
