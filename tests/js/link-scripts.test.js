'use strict'
// The shell's and the opener's link scripts: which clicks they take and what
// they invoke. A small DOM of links and a body, with listeners on the body
// running before those on window as in a page.
const test = require('node:test')
const assert = require('node:assert/strict')
const vm = require('node:vm')
const { readScript, fillTemplate } = require('./load')

const shellScript = () =>
  fillTemplate(readScript('shell-links'), {
    prefixes: ['http://', 'https://', 'mailto:', 'tel:'],
    command: 'plugin:shell|open'
  })
const openerScript = () =>
  fillTemplate(readScript('opener-links'), {
    protocols: ['http:', 'https:', 'mailto:', 'tel:'],
    command: 'plugin:opener|open_url'
  })

// A page at `origin` whose document is in `readyState`; both scripts are
// loaded the way the bridge wraps family scripts, shell first.
function page({ origin = 'https://app.example', readyState = 'complete', body = true } = {}) {
  const calls = []
  const listeners = { window: {}, body: {} }
  const add = (where) => (type, fn, capture) => (listeners[where][type] ||= []).push({ fn, capture })
  const bodyElement = {
    nodeName: 'BODY',
    matches: (s) => s === 'body',
    parentElement: null,
    addEventListener: add('body')
  }
  const sandbox = {
    URL,
    location: new URL(origin + '/index.html'),
    addEventListener: add('window'),
    document: {
      readyState,
      querySelector: (s) => (s === 'body' && body ? bodyElement : null)
    },
    __VELTO_INTERNALS__: {
      invoke: (cmd, payload) => {
        calls.push({ cmd, payload: JSON.parse(JSON.stringify(payload)) })
        return Promise.reject('refused')  // the scripts must not leave this unhandled
      }
    }
  }
  const context = vm.createContext(sandbox)
  vm.runInContext('globalThis.window = globalThis', context)
  for (const script of [shellScript(), openerScript()]) {
    vm.runInContext(`(function () { ${script} })();`, context)
  }

  // An <a> inside the body, optionally wrapped in a <span> that is clicked.
  const link = (href, target = '', { nodeName = 'A' } = {}) => {
    const a = {
      nodeName,
      href: href === '' ? '' : new URL(href, origin + '/index.html').href,
      target,
      matches: (s) => s === 'a' && nodeName.toLowerCase() === 'a',
      parentElement: bodyElement
    }
    return a
  }
  const inner = (parent) => ({ nodeName: 'SPAN', matches: () => false, parentElement: parent })

  // Runs a click through body then window listeners (bubbling phase).
  const click = (target, init = {}) => {
    const pathNodes = []
    for (let n = target; n; n = n.parentElement) pathNodes.push(n)
    pathNodes.push(sandbox.document, sandbox)
    const event = {
      type: 'click',
      target,
      button: 0,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      altKey: false,
      defaultPrevented: false,
      preventDefault() {
        this.defaultPrevented = true
      },
      composedPath: () => pathNodes,
      ...init
    }
    for (const { fn, capture } of listeners.body.click || []) if (!capture) fn(event)
    for (const { fn, capture } of listeners.window.click || []) if (!capture) fn(event)
    return event
  }
  const fire = (type) => {
    for (const { fn } of listeners.window[type] || []) fn({ type })
  }
  return { calls, listeners, link, inner, click, fire, bodyElement }
}

test('new-window links to web, mail and telephone addresses go to the shell only', async () => {
  for (const href of [
    'https://other.example/a?b=1',
    'http://other.example/',
    'https://app.example/own',
    'mailto:someone@example.com',
    'tel:+4930123'
  ]) {
    const p = page()
    const event = p.click(p.link(href, '_blank'))
    assert.equal(event.defaultPrevented, true, href)
    assert.deepEqual(p.calls, [{ cmd: 'plugin:shell|open', payload: { path: new URL(href).href } }], href)
  }
  // A click on an element inside the link walks up to it.
  const p = page()
  const event = p.click(p.inner(p.link('https://other.example/', '_blank')))
  assert.equal(event.defaultPrevented, true)
  assert.equal(p.calls.length, 1)
  await new Promise((resolve) => setImmediate(resolve))  // rejections are handled
})

test('Ctrl- or Shift-clicks on links to other origins go to the opener', () => {
  for (const [href, init] of [
    ['https://other.example/x', { ctrlKey: true }],
    ['http://app.example/x', { shiftKey: true }],  // another scheme is another origin
    ['https://app.example:8443/x', { ctrlKey: true }],
    ['mailto:a@b.example', { ctrlKey: true }],
    ['tel:123', { shiftKey: true }]
  ]) {
    const p = page()
    const event = p.click(p.inner(p.link(href)), init)
    assert.equal(event.defaultPrevented, true, href)
    assert.deepEqual(p.calls, [{ cmd: 'plugin:opener|open_url', payload: { url: href } }], href)
  }
  // A new-window link with a protocol the shell does not take reaches the
  // opener only when its protocol is one of the opener's.
  const p = page()
  const event = p.click(p.link('ftp://other.example/', '_blank'))
  assert.equal(event.defaultPrevented, false)
  assert.deepEqual(p.calls, [])
})

test('clicks that navigate normally are left alone', () => {
  const cases = [
    ['plain click on another origin', 'https://other.example/', '', {}],
    ['same origin with Ctrl', 'https://app.example/page', '', { ctrlKey: true }],
    ['another protocol with Ctrl', 'ftp://other.example/', '', { ctrlKey: true }],
    ['javascript with Ctrl', 'javascript:void(0)', '', { ctrlKey: true }],
    ['middle button', 'https://other.example/', '', { ctrlKey: true, button: 1 }],
    ['Meta held', 'https://other.example/', '', { ctrlKey: true, metaKey: true }],
    ['Alt held', 'https://other.example/', '', { shiftKey: true, altKey: true }],
    ['already prevented', 'https://other.example/', '', { ctrlKey: true, defaultPrevented: true }],
    ['empty href', '', '_blank', { ctrlKey: true }],
    ['target _self', 'https://other.example/', '_self', {}],
    ['target _BLANK', 'https://other.example/', '_BLANK', {}]
  ]
  for (const [label, href, target, init] of cases) {
    const p = page()
    const event = p.click(p.link(href, target), init)
    assert.deepEqual(p.calls, [], label)
    if (!init.defaultPrevented) assert.equal(event.defaultPrevented, false, label)
  }
  // No link at all on the way up.
  const p = page()
  p.click(p.inner(p.bodyElement), { ctrlKey: true })
  assert.deepEqual(p.calls, [])
})

test('the shell script waits for the document and needs a body', () => {
  const loading = page({ readyState: 'loading' })
  assert.equal(loading.listeners.body.click, undefined)
  assert.deepEqual(
    loading.listeners.window.DOMContentLoaded.map((l) => l.capture),
    [true],
    'started from DOMContentLoaded in the capture phase'
  )
  loading.fire('DOMContentLoaded')
  assert.equal(loading.listeners.body.click.length, 1)

  const interactive = page({ readyState: 'interactive' })
  assert.equal(interactive.listeners.body.click.length, 1)

  const bodiless = page({ body: false })
  assert.equal(bodiless.listeners.window.click.length, 1, 'only the opener listens')
  const event = bodiless.click(bodiless.link('https://other.example/', '_blank'))
  assert.deepEqual(bodiless.calls, [
    { cmd: 'plugin:opener|open_url', payload: { url: 'https://other.example/' } }
  ])
  assert.equal(event.defaultPrevented, true)
})
