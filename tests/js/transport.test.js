'use strict'
// The call transport: protocol route, reply reading, fallback to the message
// channel, and where the invoke key goes.
const test = require('node:test')
const assert = require('node:assert/strict')
const { isMap } = require('node:util/types')
const {
  bridgePage,
  reply,
  settle,
  plain,
  WARNING_PROTOCOL_FAILED,
  FETCH_CHANNEL_DATA_COMMAND
} = require('./load')

const KEY = 'Kx4#v.9?aZ]q{w+0@b:('

test('the protocol route posts to the ipc address with its own headers over the page ones', async () => {
  const page = bridgePage({ invokeKey: KEY, randomValues: [11, 22, 33, 44] })
  page.run(`__VELTO_INTERNALS__.invoke('plugin:my plugin|do it', { a: 1 }, {
    headers: { 'velto-callback': 'evil', 'VELTO-INVOKE-KEY': 'forged', 'Content-Type': 'text/html', 'X-Custom': 'kept' }
  })`)
  page.run(`__VELTO_INTERNALS__.invoke('plugin:bytes|put', new Uint8Array([1, 2]))`)
  await settle()

  const [json, raw] = page.requests
  assert.equal(json.url, 'ipc://localhost/plugin%3Amy%20plugin%7Cdo%20it')
  assert.equal(json.method, 'POST')
  assert.equal(json.body, '{"a":1}')
  assert.deepEqual(Object.fromEntries(json.headers.entries()), {
    'content-type': 'application/json',
    'velto-callback': '11',
    'velto-error': '22',
    'velto-invoke-key': KEY,
    'x-custom': 'kept'
  })

  assert.equal(raw.url, 'ipc://localhost/plugin%3Abytes%7Cput')
  assert.equal(raw.headers.get('Content-Type'), 'application/octet-stream')
  assert.equal(raw.headers.get('Velto-Callback'), '33')
  assert.deepEqual(Array.from(raw.body), [1, 2])
  assert.equal(page.posted.length, 0, 'nothing went by the message channel')
})

test('replies are routed by Velto-Response and read by the content type before the first comma', async () => {
  const cases = [
    { body: '{"x":[1,2]}', options: {}, resolves: { x: [1, 2] } },
    { body: '"denied"', options: { response: 'error' }, rejects: 'denied' },
    { body: 'plain words', options: { contentType: 'text/plain' }, resolves: 'plain words' },
    { body: 'boom', options: { response: 'error', contentType: 'text/plain' }, rejects: 'boom' },
    { body: 'first', options: { contentType: 'text/plain, application/json' }, resolves: 'first' },
    { body: '"no header"', options: { response: null }, rejects: 'no header' },
    { body: '"OK"', options: { response: 'OK' }, rejects: 'OK' },
    {
      body: new Uint8Array([5, 6, 7]),
      options: { contentType: 'application/octet-stream' },
      bytes: [5, 6, 7]
    },
    // Only the exact media type counts; a parameter makes it bytes.
    { body: '{}', options: { contentType: 'application/json; charset=utf-8' }, bytes: [123, 125] }
  ]
  for (const c of cases) {
    const page = bridgePage({ fetch: () => Promise.resolve(reply(c.body, c.options)) })
    const promise = page.run(`__VELTO_INTERNALS__.invoke('plugin:x|y')`)
    const label = JSON.stringify(c.options)
    if (c.rejects !== undefined) {
      await assert.rejects(promise, (e) => e === c.rejects, label)
    } else if (c.bytes) {
      const value = await promise
      assert.equal(Object.prototype.toString.call(value), '[object ArrayBuffer]', label)
      assert.deepEqual(Array.from(new Uint8Array(value)), c.bytes, label)
    } else {
      assert.deepEqual(plain(await promise), c.resolves, label)
    }
    assert.equal(page.run('__VELTO_INTERNALS__.callbacks.size'), 0, `${label}: both callbacks gone`)
    assert.equal(page.posted.length, 0, label)
    assert.equal(page.warnings.length, 0, label)
  }
})

for (const [failure, fetch] of [
  ['the request fails', () => Promise.reject(new TypeError('Load failed'))],
  ['the body cannot be read', () => Promise.resolve(reply('{not json'))]
]) {
  test(`when ${failure}, the page warns, resends once by message and stays on that route`, async () => {
    const page = bridgePage({ invokeKey: KEY, fetch, randomValues: [101, 102, 201, 202] })
    const first =
      page.run(`__VELTO_INTERNALS__.invoke('plugin:app|name', { bytes: new Uint8Array([1, 2]) },
      { headers: { 'X-Page': 'p' } })`)
    await settle()

    assert.equal(page.requests.length, 1)
    assert.equal(page.warnings.length, 1)
    assert.equal(page.warnings[0][0], WARNING_PROTOCOL_FAILED)
    assert.ok(page.warnings[0][1] instanceof Error, 'the error is passed along')

    assert.equal(page.posted.length, 1, 'the same call resent once')
    assert.equal(typeof page.posted[0], 'string')
    const envelope = JSON.parse(page.posted[0])
    assert.deepEqual(envelope, {
      cmd: 'plugin:app|name',
      callback: 101,
      error: 102,
      options: { headers: { 'X-Page': 'p' }, customProtocolIpcBlocked: true },
      payload: { bytes: [1, 2] },
      __VELTO_INVOKE_KEY__: KEY
    })
    assert.deepEqual(Object.keys(envelope), [
      'cmd',
      'callback',
      'error',
      'options',
      'payload',
      '__VELTO_INVOKE_KEY__'
    ])
    assert.equal(
      page.run('__VELTO_INTERNALS__.callbacks.size'),
      2,
      'the failed attempt ran no callback'
    )

    // The host answers the resent call with a callback script.
    page.run(`window.__VELTO_INTERNALS__.runCallback(101, "NORVE")`)
    assert.equal(await first, 'NORVE')

    // Later calls, including the channel fetch, skip the protocol route.
    page.run(`__VELTO_INTERNALS__.invoke('plugin:app|version')`)
    page.run(
      `__VELTO_INTERNALS__.invoke('${FETCH_CHANNEL_DATA_COMMAND}', null, { headers: { 'Velto-Channel-Id': '3' } })`
    )
    await settle()
    assert.equal(page.requests.length, 1)
    assert.equal(page.warnings.length, 1)
    const later = page.posted.slice(1).map((s) => JSON.parse(s))
    assert.deepEqual(
      later.map((m) => [m.cmd, m.options]),
      [
        ['plugin:app|version', { customProtocolIpcBlocked: true }],
        [
          FETCH_CHANNEL_DATA_COMMAND,
          { headers: { 'Velto-Channel-Id': '3' }, customProtocolIpcBlocked: true }
        ]
      ]
    )
    assert.deepEqual(later[0].payload, {})
    assert.equal(later[1].payload, null)
  })
}

test('a callback that throws on an answered call neither warns nor resends', async () => {
  const page = bridgePage({ randomValues: [5, 6], fetch: () => Promise.resolve(reply('"done"')) })
  page.run(`__VELTO_INTERNALS__.invoke('plugin:x|y')
    __VELTO_INTERNALS__.callbacks.set(5, () => { throw new Error('page callback failed') })`)
  // The test runner fails a test on any unhandled rejection; here one is
  // expected, so its listeners step aside while the reply is handled.
  const runnerListeners = process.listeners('unhandledRejection')
  process.removeAllListeners('unhandledRejection')
  const escaped = []
  process.on('unhandledRejection', (e) => escaped.push(e))
  try {
    await settle()
  } finally {
    process.removeAllListeners('unhandledRejection')
    for (const listener of runnerListeners) process.on('unhandledRejection', listener)
  }
  assert.equal(page.requests.length, 1)
  assert.equal(page.posted.length, 0, 'not resent by message')
  assert.equal(page.warnings.length, 0)
  assert.deepEqual(
    escaped.map((e) => e.message),
    ['page callback failed'],
    'the error reaches the page unhandled'
  )
})

test('the failed flag belongs to one document', async () => {
  let fail = true
  const fetch = () => (fail ? Promise.reject(new Error('down')) : Promise.resolve(reply('1')))
  const broken = bridgePage({ fetch })
  broken.run(`__VELTO_INTERNALS__.invoke('a')`)
  await settle()
  assert.equal(broken.posted.length, 1)

  fail = false
  const fresh = bridgePage({ fetch })
  assert.equal(await fresh.run(`__VELTO_INTERNALS__.invoke('a')`), 1)
  assert.equal(fresh.requests.length, 1)
  assert.equal(fresh.posted.length, 0)
})

test('where the protocol carries no bodies, only the channel fetch takes it', async () => {
  const page = bridgePage({ osName: 'android', invokeKey: KEY })
  page.run(`__VELTO_INTERNALS__.invoke('plugin:app|name', { n: 1 })`)
  page.run(
    `__VELTO_INTERNALS__.invoke('${FETCH_CHANNEL_DATA_COMMAND}', null, { headers: { 'Velto-Channel-Id': '9' } })`
  )
  await settle()
  assert.deepEqual(
    page.requests.map((r) => [r.url, r.headers.get('Velto-Channel-Id')]),
    [['http://ipc.localhost/plugin%3A__VELTO_CHANNEL__%7Cfetch', '9']]
  )
  assert.equal(page.posted.length, 1)
  const envelope = JSON.parse(page.posted[0])
  assert.equal(envelope.cmd, 'plugin:app|name')
  assert.equal(envelope.options.customProtocolIpcBlocked, false)
  assert.equal(envelope.__VELTO_INVOKE_KEY__, KEY)
})

// Every value reachable from the page's globals, with function source texts.
function* reachable(root) {
  const seen = new Set()
  const stack = [root]
  while (stack.length) {
    const value = stack.pop()
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) {
      yield value
      continue
    }
    if (seen.has(value)) continue
    seen.add(value)
    if (typeof value === 'function') yield Function.prototype.toString.call(value)
    if (isMap(value)) {
      for (const entry of Map.prototype.entries.call(value)) stack.push(...entry)
    }
    for (const key of Reflect.ownKeys(value)) {
      if (typeof key === 'string') yield key
      const descriptor = Reflect.getOwnPropertyDescriptor(value, key)
      if ('value' in descriptor) stack.push(descriptor.value)
    }
    stack.push(Object.getPrototypeOf(value))
  }
}

test('the invoke key is reachable from no global and no function text', async () => {
  const page = bridgePage({ invokeKey: KEY })
  page.run(`__VELTO_INTERNALS__.invoke('plugin:x|pending')`)
  await settle()
  assert.equal(page.requests[0].headers.get('Velto-Invoke-Key'), KEY, 'the key is in use')

  let checked = 0
  for (const value of reachable(page.run('globalThis'))) {
    checked++
    if (typeof value === 'string') assert.ok(!value.includes(KEY), `found in ${value.slice(0, 80)}`)
  }
  assert.ok(checked > 100)
})

test('a fetch or Headers replaced by the page after start never sees the key', async () => {
  const page = bridgePage({ invokeKey: KEY })
  page.run(`
    globalThis.spied = []
    window.fetch = (...args) => { spied.push(args); return new Promise(() => {}) }
    window.Headers = class { constructor () { spied.push('headers') } }`)
  page.run(`__VELTO_INTERNALS__.invoke('plugin:x|y')`)
  await settle()
  assert.equal(page.run('spied.length'), 0)
  assert.equal(page.requests.length, 1)
})
