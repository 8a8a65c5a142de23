'use strict'
// The assembly of the three page API scripts and what each adds to the page.
const test = require('node:test')
const assert = require('node:assert/strict')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const { createPage } = require('./load')
const { builderUrl, pageApiScripts } = require('./page-api-support')

const NAMESPACES = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray',
  'webview', 'webviewWindow', 'window']

test('the core script builds window.__VELTO__ with the twelve namespaces, writable', async () => {
  const [core] = await pageApiScripts()
  const page = createPage().load(core)
  assert.deepEqual(page.value('Object.keys(window.__VELTO__)'), NAMESPACES)
  assert.equal(page.run('window.__VELTO_IIFE__ === window.__VELTO__'), true)
  const descriptor = page.run(`Object.getOwnPropertyDescriptor(window, '__VELTO__')`)
  assert.equal(descriptor.writable, true)
  // Nothing else of the bundle leaks into the page.
  assert.deepEqual(
    page.value(`Object.keys(globalThis).filter((k) => k.startsWith('__VELTO'))`),
    ['__VELTO_IIFE__', '__VELTO__']
  )
})

test('the opener and shell scripts add read-only members only when __VELTO__ exists', async () => {
  const [core, opener, shell] = await pageApiScripts()
  const without = createPage().load(opener, shell)
  assert.equal(without.run('typeof window.__VELTO__'), 'undefined')

  const page = createPage().load(core, opener, shell)
  for (const [name, members] of [
    ['opener', ['openPath', 'openUrl', 'revealItemInDir']],
    ['shell', ['Child', 'Command', 'EventEmitter', 'open']]
  ]) {
    const d = page.run(`Object.getOwnPropertyDescriptor(window.__VELTO__, '${name}')`)
    assert.deepEqual([d.writable, d.configurable, d.enumerable], [false, false, false], name)
    assert.deepEqual(page.value(`Object.keys(__VELTO__.${name}).sort()`), members, name)
    page.run(`window.__VELTO__.${name} = 'replaced'`)
    assert.equal(page.run(`typeof __VELTO__.${name}`), 'object', `${name} stays`)
  }
})

test('the builder refuses a module that requires a missing one and names both', async () => {
  const { assemble } = await import(builderUrl)
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-api-'))
  try {
    fs.writeFileSync(path.join(dir, 'index.js'), "module.exports = { a: require('./a') }\n")
    fs.writeFileSync(path.join(dir, 'a.js'), "module.exports = require('./nope')\n")
    assert.throws(() => assemble(dir), /module \.\/nope not found in .* \(required by \.\/a\)/)
  } finally {
    fs.rmSync(dir, { recursive: true, force: true })
  }
})

test('each script carries its modules once, dependencies first', async () => {
  const { assemble } = await import(builderUrl)
  const scripts = assemble()
  const modules = (text) => [...text.matchAll(/^ {2}'\.\/([A-Za-z]+)': function/gm)].map((m) => m[1])
  const core = modules(scripts['core-api'])
  assert.equal(new Set(core).size, core.length)
  assert.equal(core[0], 'core')
  assert.equal(core.at(-1), 'index')
  assert.ok(core.indexOf('dpi') < core.indexOf('window') && core.indexOf('window') < core.indexOf('webviewWindow'))
  assert.deepEqual(modules(scripts['opener-api']), ['core', 'opener'])
  assert.deepEqual(modules(scripts['shell-api']), ['core', 'shell'])
})
