// shell: opening addresses, and child processes whose output arrives on a
// channel and is re-emitted through page-local event emitters.
const { Channel, invoke } = require('./core')

// A page-local event emitter; no host calls.
class EventEmitter {
  #listeners = Object.create(null) // event name -> handlers, in call order

  addListener(eventName, listener) {
    return this.on(eventName, listener)
  }

  removeListener(eventName, listener) {
    return this.off(eventName, listener)
  }

  on(eventName, listener) {
    ;(this.#listeners[eventName] ||= []).push(listener)
    return this
  }

  once(eventName, listener) {
    const wrapper = (arg) => {
      this.off(eventName, wrapper)
      listener(arg)
    }
    return this.on(eventName, wrapper)
  }

  off(eventName, listener) {
    if (eventName in this.#listeners) {
      this.#listeners[eventName] = this.#listeners[eventName].filter((l) => l !== listener)
    }
    return this
  }

  removeAllListeners(eventName) {
    if (eventName === undefined) {
      this.#listeners = Object.create(null)
    } else {
      delete this.#listeners[eventName]
    }
    return this
  }

  // Calls the handlers registered at the time of the emit; true when there
  // was at least one.
  emit(eventName, arg) {
    const handlers = this.#listeners[eventName]
    if (!handlers || handlers.length === 0) return false
    for (const handler of [...handlers]) handler(arg)
    return true
  }

  listenerCount(eventName) {
    return (this.#listeners[eventName] || []).length
  }

  prependListener(eventName, listener) {
    ;(this.#listeners[eventName] ||= []).unshift(listener)
    return this
  }

  prependOnceListener(eventName, listener) {
    const wrapper = (arg) => {
      this.off(eventName, wrapper)
      listener(arg)
    }
    return this.prependListener(eventName, wrapper)
  }
}

class Child {
  constructor(pid) {
    this.pid = pid
  }

  async write(data) {
    return invoke('plugin:shell|stdin_write', { pid: this.pid, buffer: data })
  }

  async kill() {
    return invoke('plugin:shell|kill', { cmd: 'killChild', pid: this.pid })
  }
}

class Command extends EventEmitter {
  #program
  #args
  #options

  constructor(program, args = [], options = {}) {
    super()
    this.stdout = new EventEmitter()
    this.stderr = new EventEmitter()
    this.#program = program
    this.#args = typeof args === 'string' ? [args] : args
    this.#options = { ...options }
  }

  static create(program, args, options) {
    return new Command(program, args, options)
  }

  static sidecar(program, args, options) {
    return new Command(program, args, { ...options, sidecar: true })
  }

  // Process events arrive as {event, payload} on a channel: "Stdout" and
  // "Stderr" become "data" on the emitters, "Error" and "Terminated" become
  // "error" and "close" on the command.
  async spawn() {
    const onEvent = new Channel((message) => {
      switch (message.event) {
        case 'Error':
          this.emit('error', message.payload)
          break
        case 'Terminated':
          this.emit('close', message.payload)
          break
        case 'Stdout':
          this.stdout.emit('data', message.payload)
          break
        case 'Stderr':
          this.stderr.emit('data', message.payload)
          break
      }
    })
    const pid = await invoke('plugin:shell|spawn', {
      program: this.#program,
      args: this.#args,
      options: this.#options,
      onEvent
    })
    return new Child(pid)
  }

  async execute() {
    return invoke('plugin:shell|execute', {
      program: this.#program,
      args: this.#args,
      options: this.#options
    })
  }
}

async function open(path, openWith) {
  await invoke('plugin:shell|open', { path, with: openWith })
}

module.exports = { Child, Command, EventEmitter, open }
