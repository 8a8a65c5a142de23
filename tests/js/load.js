'use strict'
// Loads the bridge's page scripts for node tests: fills their placeholders the
// way the host's script builder does and runs them in a vm context whose
// global object plays the page's window.
const fs = require('node:fs')
const path = require('node:path')
const vm = require('node:vm')
const { webcrypto } = require('node:crypto')

const sourceDir = process.env.NORVE_SOURCE_DIR || path.resolve(__dirname, '..', '..')
const scriptsDir = path.join(sourceDir, 'bridge', 'scripts')

const LISTENERS_FUNCTION = '__internal_unstable_listeners_function_id__'
const LISTENERS_OBJECT = '__internal_unstable_listeners_object_id__'
const FETCH_CHANNEL_DATA_COMMAND = 'plugin:__VELTO_CHANNEL__|fetch'
const WARNING_PROTOCOL_FAILED =
  'IPC custom protocol failed, Velto will now use the postMessage interface instead'
const warningNoCallback = (id) =>
  `[VELTO] Couldn't find callback id ${id}. This might happen when the app is reloaded while Brask is running an asynchronous operation.`

function readScript(stem) {
  return fs.readFileSync(path.join(scriptsDir, `${stem}.js`), 'utf8')
}

// "JSON.parse('<json>')" with backslashes and single quotes escaped.
function jsonTemplateLiteral(value) {
  return `JSON.parse('${JSON.stringify(value).replace(/[\\']/g, (c) => `\\${c}`)}')`
}

// One pass over the text; the name of a placeholder ends at the first "__"
// after its prefix. A placeholder without a value is an error.
function fillTemplate(text, values = {}, raw = {}) {
  return text.replace(/__(TEMPLATE|RAW)_([A-Za-z0-9_]*)/g, (match, kind, run) => {
    const close = run.indexOf('__')
    if (close <= 0) throw new Error(`malformed placeholder ${match}`)
    const name = run.slice(0, close)
    const rest = run.slice(close + 2)
    const table = kind === 'TEMPLATE' ? values : raw
    if (!Object.prototype.hasOwnProperty.call(table, name)) {
      throw new Error(`no value for placeholder __${kind}_${name}__`)
    }
    const filled = kind === 'TEMPLATE' ? jsonTemplateLiteral(table[name]) : table[name]
    return filled + rest
  })
}

function buildTransport(invokeKey, osName) {
  return fillTemplate(
    readScript('transport'),
    {
      invoke_key: invokeKey,
      os_name: osName,
      fetch_channel_data_command: FETCH_CHANNEL_DATA_COMMAND
    },
    { process_ipc_message_fn: readScript('process-ipc-message') }
  )
}

function unlistenJs(eventExpr, idExpr) {
  return (
    `(() => { const registry = window['${LISTENERS_OBJECT}']; ` +
    `const listeners = registry && registry[${eventExpr}]; ` +
    `const listener = listeners && listeners[${idExpr}]; ` +
    'if (listener) window.__VELTO_INTERNALS__.unregisterCallback(listener.handlerId) })()'
  )
}

const pathPluginScript = (sep, delimiter) => fillTemplate(readScript('path'), { sep, delimiter })
const eventPluginScript = () =>
  fillTemplate(readScript('event'), {}, { unlisten: unlistenJs('event', 'eventId') })
const dragRegionScript = (osName) => fillTemplate(readScript('drag-region'), { os_name: osName })

// The core piece of the bundle: convertFileSrc, the callback registry, invoke.
const coreScript = ({ osName = 'linux', useHttpsScheme = false } = {}) =>
  fillTemplate(readScript('core'), {
    os_name: osName,
    protocol_scheme: useHttpsScheme ? 'https' : 'http'
  })

const trimNewlines = (s) => s.replace(/[\r\n]+$/, '')

// The list of one web view, in page order (without the web view layer's own
// first script).
function buildBridge(config, transport) {
  const {
    windowLabel = 'main',
    webviewLabel = 'main',
    osName = 'linux',
    useHttpsScheme = false,
    freezePrototype = false,
    globalPageApi = true,
    pluginScripts = [],
    pageApiScripts = [],
    initScripts = []
  } = config
  const pieces = [
    freezePrototype ? 'Object.freeze(Object.prototype)' : '',
    fillTemplate(readScript('pattern'), { pattern: { pattern: 'brownfield' } }),
    fillTemplate(readScript('ipc-dispatcher'), { isolation_origin: '' }),
    coreScript({ osName, useHttpsScheme }),
    fillTemplate(readScript('listeners'), {
      function_name: LISTENERS_FUNCTION,
      listeners_object_name: LISTENERS_OBJECT
    })
  ]
  const bundle =
    '// NORVE bridge core: pattern, message dispatcher, callbacks, invoke and event delivery.\n' +
    ';(function () {\n' +
    pieces.map(trimNewlines).join('\n\n') +
    '\n})()\n'
  return [
    readScript('bootstrap'),
    transport,
    fillTemplate(readScript('metadata'), {
      current_window_label: windowLabel,
      current_webview_label: webviewLabel
    }),
    bundle,
    ...pluginScripts.map((s) => `(function () { ${s} })();`),
    ...(globalPageApi ? pageApiScripts : []),
    ...initScripts
  ]
}

// A response as the host's protocol handler sends it; `response` is the
// Velto-Response value (omitted when null).
function reply(body, { response = 'ok', contentType = 'application/json' } = {}) {
  const headers = { 'Content-Type': contentType }
  if (response !== null) headers['Velto-Response'] = response
  return new Response(body, { status: 200, headers })
}

// A page: a vm context with a small fake window. `fetch` answers the page's
// requests (default: an ok JSON null); `randomValues` optionally supplies the
// numbers that crypto.getRandomValues writes.
function createPage(options = {}) {
  const warnings = []
  const errors = []
  const posted = [] // strings given to the host's message handler
  const requests = [] // {url, method, body, headers} of every fetch
  const intervals = new Map()
  let nextTimer = 1
  const documentListeners = {}
  const respond = options.fetch || (() => Promise.resolve(reply('null')))
  const randomValues = options.randomValues ? [...options.randomValues] : null

  const sandbox = {
    console: {
      warn: (...args) => warnings.push(args),
      error: (...args) => errors.push(args),
      log: () => {}
    },
    crypto: {
      getRandomValues: (array) => {
        if (!randomValues) return webcrypto.getRandomValues(array)
        for (let i = 0; i < array.length; i++) array[i] = randomValues.shift()
        return array
      }
    },
    setInterval: (fn, ms) => {
      const id = nextTimer++
      intervals.set(id, { fn, ms })
      return id
    },
    clearInterval: (id) => intervals.delete(id),
    Headers,
    fetch: (url, init) => {
      // As the engine does, a header record or Headers object is read into
      // a fresh Headers list.
      requests.push({ url, method: init.method, body: init.body, headers: new Headers(init.headers) })
      return respond(url, init)
    },
    webkit: { messageHandlers: { ipc: { postMessage: (s) => posted.push(s) } } },
    document: {
      addEventListener: (type, fn) => (documentListeners[type] ||= []).push(fn)
    }
  }
  const context = vm.createContext(sandbox)
  vm.runInContext('globalThis.window = globalThis', context)

  return {
    context,
    window: sandbox,
    warnings,
    errors,
    posted,
    requests,
    intervals,
    run: (code) => vm.runInContext(code, context),
    // The value of a page expression, copied into this realm.
    value: (code) => structuredClone(vm.runInContext(code, context)),
    load(...texts) {
      for (const text of texts) vm.runInContext(text, context)
      return this
    },
    // Runs every pending interval callback once.
    tick() {
      for (const { fn } of [...intervals.values()]) fn()
    },
    // Fires a document event; returns the event object to inspect.
    dispatch(type, fields) {
      const event = {
        type,
        defaultPrevented: false,
        propagationStopped: false,
        preventDefault() {
          this.defaultPrevented = true
        },
        stopImmediatePropagation() {
          this.propagationStopped = true
        },
        ...fields
      }
      for (const fn of documentListeners[type] || []) fn(event)
      return event
    }
  }
}

// A page with the complete bridge as the host injects it, including the path,
// event and drag-region family scripts.
function bridgePage(options = {}) {
  const { osName = 'linux', invokeKey = 'Kx4#v.9?aZ]q{w+0@b:(' } = options
  const page = createPage(options)
  const scripts = buildBridge(
    {
      osName,
      pluginScripts: [
        pathPluginScript(osName === 'windows' ? '\\' : '/', osName === 'windows' ? ';' : ':'),
        eventPluginScript(),
        dragRegionScript(osName)
      ],
      ...options.config
    },
    buildTransport(invokeKey, osName)
  )
  page.load(readScript('ipc-post-message'), ...scripts)
  page.invokeKey = invokeKey
  return page
}

// A copy of a page value made of this realm's objects, so that strict deep
// equality does not trip over the page's own prototypes.
const plain = (value) => structuredClone(value)

// Lets pending promise reactions (fetch replies, body reads) run.
async function settle() {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve))
}

module.exports = {
  LISTENERS_FUNCTION,
  LISTENERS_OBJECT,
  FETCH_CHANNEL_DATA_COMMAND,
  WARNING_PROTOCOL_FAILED,
  warningNoCallback,
  readScript,
  jsonTemplateLiteral,
  fillTemplate,
  buildTransport,
  buildBridge,
  coreScript,
  unlistenJs,
  pathPluginScript,
  eventPluginScript,
  dragRegionScript,
  createPage,
  bridgePage,
  reply,
  plain,
  settle
}
