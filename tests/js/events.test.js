'use strict'
// Event delivery into the page and the page half of removing a listener.
const test = require('node:test')
const assert = require('node:assert/strict')
const {
  bridgePage,
  unlistenJs,
  warningNoCallback,
  LISTENERS_FUNCTION,
  LISTENERS_OBJECT
} = require('./load')

// The host's registration script for one listener.
const register = (event, id, target, handler) => `(function () {
  if (window['${LISTENERS_OBJECT}'] === void 0) {
    Object.defineProperty(window, '${LISTENERS_OBJECT}', { value: Object.create(null) });
  }
  if (window['${LISTENERS_OBJECT}']['${event}'] === void 0) {
    Object.defineProperty(window['${LISTENERS_OBJECT}'], '${event}', { value: Object.create(null) });
  }
  Object.defineProperty(window['${LISTENERS_OBJECT}']['${event}'], '${id}', {
    value: { target: ${JSON.stringify(target)}, handlerId: ${handler} }, configurable: true });
})()`

// The host's delivery script.
const deliver = (event, payload, ids) =>
  `(function () { const fn = window['${LISTENERS_FUNCTION}']; fn && fn({event: '${event}', payload: ${payload}}, ${JSON.stringify(ids)}) })()`

function pageWithListeners() {
  const page = bridgePage()
  page.run(`
    globalThis.calls = []
    globalThis.handler = (name) => __VELTO_INTERNALS__.transformCallback((envelope) =>
      calls.push({ name, id: envelope.id, envelope, copy: JSON.parse(JSON.stringify(envelope)) }))
    globalThis.h3 = handler('three')
    globalThis.h5 = handler('five')
    globalThis.hOther = handler('other event')`)
  page.run(register('velto://resize', 3, { kind: 'Any' }, page.run('h3')))
  page.run(register('velto://resize', 5, { kind: 'Window', label: 'main' }, page.run('h5')))
  page.run(register('heartbeat', 8, { kind: 'Any' }, page.run('hOther')))
  return page
}

test('delivery runs the handlers of the listed ids in order with one shared envelope', () => {
  const page = pageWithListeners()
  page.run(deliver('velto://resize', '{"width":800,"height":600}', [5, 99, 3]))
  assert.deepEqual(
    page.value('calls.map((c) => [c.name, c.id])'),
    [
      ['five', 5],
      ['three', 3]
    ],
    'unknown id 99 skipped'
  )
  assert.equal(page.run('calls[0].envelope === calls[1].envelope'), true, 'one envelope object')
  assert.deepEqual(page.value('calls.map((c) => c.copy)'), [
    { event: 'velto://resize', payload: { width: 800, height: 600 }, id: 5 },
    { event: 'velto://resize', payload: { width: 800, height: 600 }, id: 3 }
  ])
  assert.equal(page.warnings.length, 0)
})

test('deliveries that find nothing do nothing', () => {
  const empty = bridgePage()
  empty.run(deliver('heartbeat', '"ping"', [0, 1])) // no registry at all
  const page = pageWithListeners()
  page.run(deliver('velto://move', '{"x":1,"y":2}', [3, 5])) // event without listeners
  page.run(deliver('velto://resize', 'null', [])) // empty id list
  page.run(deliver('heartbeat', '"ping"', [3])) // id of another event
  assert.equal(page.run('calls.length'), 0)
  assert.equal(page.warnings.length + empty.warnings.length, 0)
})

test('unregisterListener drops the handler but keeps the registry entry', () => {
  const page = pageWithListeners()
  const h5 = page.run('h5')
  page.run(`__VELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('velto://resize', 5)`)
  assert.equal(page.run(`__VELTO_INTERNALS__.callbacks.has(${h5})`), false)
  assert.equal(page.run(`__VELTO_INTERNALS__.callbacks.has(h3)`), true)
  assert.equal(page.run(`window['${LISTENERS_OBJECT}']['velto://resize'][5].handlerId`), h5)

  // A delivery between the two removal steps only warns for the dropped one.
  page.run(deliver('velto://resize', '1', [5, 3]))
  assert.deepEqual(page.value('calls.map((c) => c.name)'), ['three'])
  assert.deepEqual(page.warnings, [[warningNoCallback(h5)]])

  // Unknown events and ids, and a page without a registry, are no error.
  page.run(`__VELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('nothing', 1)`)
  page.run(`__VELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('velto://resize', 42)`)
  bridgePage().run(`__VELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('velto://resize', 5)`)
  assert.equal(page.run('__VELTO_INTERNALS__.callbacks.size'), 2)
})

test('the unlisten snippet works for any event and id expressions', () => {
  const page = pageWithListeners()
  page.run(`const pick = { name: 'heartbeat' }; ${unlistenJs('pick.name', '4 + 4')}`)
  assert.equal(page.run('__VELTO_INTERNALS__.callbacks.has(hOther)'), false)
  assert.equal(page.run('__VELTO_INTERNALS__.callbacks.size'), 2)
})
