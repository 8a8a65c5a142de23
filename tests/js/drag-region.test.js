'use strict'
// Drag regions: which presses move or maximise the window.
const test = require('node:test')
const assert = require('node:assert/strict')
const { bridgePage, settle } = require('./load')

// An element as the script sees it: only its own attributes count.
const element = (attributes = {}) => ({
  hasAttribute: (name) => Object.prototype.hasOwnProperty.call(attributes, name),
  getAttribute: (name) =>
    Object.prototype.hasOwnProperty.call(attributes, name) ? attributes[name] : null
})
const region = element({ 'data-velto-drag-region': '' })

// The commands the page invoked, read from the protocol requests.
const invoked = (page) => page.requests.map((r) => decodeURIComponent(r.url.replace(/^.*\//, '')))

const START = 'plugin:window|start_dragging'
const TOGGLE = 'plugin:window|internal_toggle_maximize'

test('presses that are not on a drag region, or not single or double primary clicks, do nothing', async () => {
  const cases = [
    ['third click', 'mousedown', { target: region, button: 0, detail: 3 }],
    ['no click count', 'mousedown', { target: region, button: 0, detail: 0 }],
    [
      'value "false"',
      'mousedown',
      { target: element({ 'data-velto-drag-region': 'false' }), button: 0, detail: 1 }
    ],
    ['right button', 'mousedown', { target: region, button: 2, detail: 1 }],
    ['middle button, double', 'mousedown', { target: region, button: 1, detail: 2 }],
    ['no attribute', 'mousedown', { target: element({ 'data-other': '' }), button: 0, detail: 1 }],
    ['not an element', 'mousedown', { target: null, button: 0, detail: 1 }],
    ['document node', 'mousedown', { target: {}, button: 0, detail: 1 }],
    ['release of a single click', 'mouseup', { target: region, button: 0, detail: 1 }],
    ['right release of a double click', 'mouseup', { target: region, button: 2, detail: 2 }]
  ]
  for (const osName of ['linux', 'windows']) {
    for (const [label, type, fields] of cases) {
      const page = bridgePage({ osName })
      const event = page.dispatch(type, fields)
      await settle()
      assert.deepEqual(invoked(page), [], `${osName}: ${label}`)
      assert.equal(event.defaultPrevented, false, `${osName}: ${label}`)
      assert.equal(event.propagationStopped, false, `${osName}: ${label}`)
    }
  }
})

test('a single press starts dragging and consumes the event', async () => {
  for (const osName of ['linux', 'windows']) {
    for (const value of ['', 'true', 'titlebar']) {
      const page = bridgePage({ osName })
      const target = element({ 'data-velto-drag-region': value })
      const event = page.dispatch('mousedown', { target, button: 0, detail: 1 })
      await settle()
      assert.deepEqual(invoked(page), [START], `${osName} "${value}"`)
      assert.equal(page.requests[0].body, '{}', 'no payload: an empty object')
      assert.equal(event.defaultPrevented, true)
      assert.equal(event.propagationStopped, true)
    }
  }
})

test('a double click toggles maximise: on the second press, or on Linux on its release', async () => {
  const windows = bridgePage({ osName: 'windows' })
  windows.dispatch('mousedown', { target: region, button: 0, detail: 1 })
  windows.dispatch('mousedown', { target: region, button: 0, detail: 2 })
  const windowsUp = windows.dispatch('mouseup', { target: region, button: 0, detail: 2 })
  await settle()
  assert.deepEqual(invoked(windows), [START, TOGGLE])
  assert.equal(windowsUp.defaultPrevented, false, 'no release handler on Windows')

  const linux = bridgePage({ osName: 'linux' })
  linux.dispatch('mousedown', { target: region, button: 0, detail: 1 })
  const secondPress = linux.dispatch('mousedown', { target: region, button: 0, detail: 2 })
  await settle()
  assert.deepEqual(invoked(linux), [START], 'the second press starts nothing')
  assert.equal(secondPress.defaultPrevented, true, 'but is consumed')
  const release = linux.dispatch('mouseup', { target: region, button: 0, detail: 2 })
  await settle()
  assert.deepEqual(invoked(linux), [START, TOGGLE])
  assert.equal(release.defaultPrevented, true)
  assert.equal(release.propagationStopped, true)

  // A release of a double click outside a drag region does nothing.
  linux.dispatch('mouseup', { target: element(), button: 0, detail: 2 })
  await settle()
  assert.equal(linux.requests.length, 2)
})
