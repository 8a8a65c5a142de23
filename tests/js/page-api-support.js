'use strict'
// Pages with the global page API for node tests: the three scripts are
// assembled from bridge/api by the same builder the build runs.
const path = require('node:path')
const { pathToFileURL } = require('node:url')
const { bridgePage, createPage, readScript } = require('./load')

const sourceDir = process.env.NORVE_SOURCE_DIR || path.resolve(__dirname, '..', '..')
const builderUrl = pathToFileURL(path.join(sourceDir, 'bridge', 'api', 'build.mjs')).href

let built = null
// [core API, opener API, shell API], in injection order.
function pageApiScripts() {
  built ||= import(builderUrl).then(({ assemble }) => {
    const scripts = assemble()
    return [scripts['core-api'], scripts['opener-api'], scripts['shell-api']]
  })
  return built
}

// A page without the host: only the API scripts, with invoke replaced through
// mocks.mockIPC by a recorder. Every call lands in `calls` as {cmd, args,
// wire}, wire being the JSON that the bridge's payload serialiser would send;
// the reply comes from `replies[cmd]` (a function of args, or a value).
async function recordingPage(replies = {}) {
  const page = createPage()
  page.load(...(await pageApiScripts()), readScript('process-ipc-message'))
  page.window.replies = replies
  page.run(`
    globalThis.calls = []
    __VELTO__.mocks.mockIPC((cmd, args) => {
      calls.push({ cmd, args, wire: JSON.parse(processIpcMessage(args).data) })
      const reply = replies[cmd]
      return typeof reply === 'function' ? reply(args) : reply === undefined ? null : reply
    })
    __VELTO__.mocks.mockWindows('main')
    __VELTO_INTERNALS__.plugins = { path: { sep: '/', delimiter: ':' } }`)
  return page
}

// A page with the complete bridge and the API, as the host injects them.
async function apiBridgePage(options = {}) {
  return bridgePage({ ...options, config: { pageApiScripts: await pageApiScripts() } })
}

module.exports = { apiBridgePage, pageApiScripts, recordingPage, sourceDir, builderUrl }
