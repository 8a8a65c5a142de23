'use strict'
// The classes of the global page API: unit conversions and wire forms,
// channel ordering, close requests, child-process events, event helpers,
// local creation events and the mocks.
const test = require('node:test')
const assert = require('node:assert/strict')
const { recordingPage, apiBridgePage } = require('./page-api-support')
const { settle, warningNoCallback } = require('./load')

test('unit classes read every input form, convert by the scale factor and travel plain', async () => {
  const page = await recordingPage()
  const cases = [
    // [expression, expected {type, fields, wire}]
    ['new dpi.LogicalSize(4, 3)', ['Logical', [4, 3], { width: 4, height: 3 }]],
    ['new dpi.LogicalSize({ width: 4, height: 3 })', ['Logical', [4, 3], { width: 4, height: 3 }]],
    ['new dpi.LogicalSize({ Logical: { width: 4, height: 3 } })', ['Logical', [4, 3], { width: 4, height: 3 }]],
    ['new dpi.PhysicalSize({ Physical: { width: 8, height: 6 } })', ['Physical', [8, 6], { width: 8, height: 6 }]],
    ['new dpi.LogicalPosition(-1, 2.5)', ['Logical', [-1, 2.5], { x: -1, y: 2.5 }]],
    ['new dpi.PhysicalPosition({ x: 7, y: 0 })', ['Physical', [7, 0], { x: 7, y: 0 }]],
    ['new dpi.PhysicalPosition({ Physical: { x: -3, y: 9 } })', ['Physical', [-3, 9], { x: -3, y: 9 }]],
    ['new dpi.LogicalSize(4, 3).toPhysical(1.5)', ['Physical', [6, 4.5], { width: 6, height: 4.5 }]],
    ['new dpi.PhysicalSize(6, 4).toLogical(2)', ['Logical', [3, 2], { width: 3, height: 2 }]],
    ['new dpi.LogicalPosition(10, -4).toPhysical(2)', ['Physical', [20, -8], { x: 20, y: -8 }]],
    ['new dpi.PhysicalPosition(15, 30).toLogical(1.5)', ['Logical', [10, 20], { x: 10, y: 20 }]],
    ['new dpi.Size(new dpi.LogicalSize(2, 1)).toPhysical(3)', ['Physical', [6, 3], { width: 6, height: 3 }]],
    ['new dpi.Size({ Physical: { width: 6, height: 3 } }).toLogical(3)', ['Logical', [2, 1], { width: 2, height: 1 }]],
    ['new dpi.Position(new dpi.PhysicalPosition(4, 4)).toPhysical(2)', ['Physical', [4, 4], { x: 4, y: 4 }]],
    ['new dpi.Position({ Logical: { x: 1, y: 2 } }).toPhysical(2)', ['Physical', [2, 4], { x: 2, y: 4 }]]
  ]
  for (const [expression, [type, fields, wire]] of cases) {
    const got = page.value(`(() => {
      const { dpi } = __VELTO__
      const v = ${expression}
      const keys = 'width' in v ? ['width', 'height'] : ['x', 'y']
      return { type: v.type, fields: keys.map((k) => v[k]), json: JSON.parse(JSON.stringify(v)),
               ipc: v.__VELTO_TO_IPC_KEY__() }
    })()`)
    assert.deepEqual(got, { type, fields, json: wire, ipc: wire }, expression)
  }
})

test('Size and Position travel tagged with their unit', async () => {
  const page = await recordingPage()
  const cases = [
    ['new dpi.Size(new dpi.LogicalSize(1, 2))', { Logical: { width: 1, height: 2 } }],
    ['new dpi.Size(new dpi.PhysicalSize(3, 4))', { Physical: { width: 3, height: 4 } }],
    ['new dpi.Size({ Logical: { width: 5, height: 6 } })', { Logical: { width: 5, height: 6 } }],
    ['new dpi.Size({ type: "Physical", width: 7, height: 8 })', { Physical: { width: 7, height: 8 } }],
    ['new dpi.Size(new dpi.Size(new dpi.PhysicalSize(9, 9)))', { Physical: { width: 9, height: 9 } }],
    ['new dpi.Position(new dpi.LogicalPosition(1, -2))', { Logical: { x: 1, y: -2 } }],
    ['new dpi.Position({ Physical: { x: 3, y: 4 } })', { Physical: { x: 3, y: 4 } }]
  ]
  for (const [expression, wire] of cases) {
    assert.deepEqual(
      page.value(`(() => { const { dpi } = __VELTO__; const v = ${expression}; return [JSON.parse(JSON.stringify(v)), JSON.parse(processIpcMessage({ v }).data).v] })()`),
      [wire, wire],
      expression
    )
  }
  // Forms without a unit, or of the other unit, are refused.
  for (const expression of [
    'new dpi.Size({ width: 1, height: 2 })',
    'new dpi.Position(null)',
    'new dpi.LogicalSize({ Physical: { width: 1, height: 2 } })',
    'new dpi.PhysicalPosition(new dpi.LogicalPosition(1, 2))',
    'new dpi.LogicalSize("wide")'
  ]) {
    assert.throws(() => page.run(`(() => { const { dpi } = __VELTO__; return ${expression} })()`), { name: 'TypeError' }, expression)
  }
})

// A channel in the real bridge; `deliver` runs its callback as the host's
// delivery scripts do.
async function channelPage() {
  const page = await apiBridgePage()
  page.run(`
    globalThis.seen = []
    globalThis.channel = new __VELTO__.core.Channel((m) => seen.push(m))
    globalThis.deliver = (raw) => __VELTO_INTERNALS__.runCallback(channel.id, raw)`)
  return {
    page,
    send: (index, message) => page.run(`deliver({ message: ${JSON.stringify(message)}, index: ${index} })`),
    end: (index) => page.run(`deliver({ end: true, index: ${index} })`),
    seen: () => page.value('seen'),
    registered: () => page.run('__VELTO_INTERNALS__.callbacks.has(channel.id)')
  }
}

test('a channel hands messages on in index order, each once', async () => {
  const c = await channelPage()
  c.send(0, 'a')
  c.send(2, 'c')
  c.send(3, 'd')
  assert.deepEqual(c.seen(), ['a'], 'messages 2 and 3 wait for 1')
  c.send(1, 'b')
  assert.deepEqual(c.seen(), ['a', 'b', 'c', 'd'])
  assert.equal(c.registered(), true, 'no end marker yet')
  c.end(4)
  assert.equal(c.registered(), false, 'end marker at the next index unregisters at once')
  c.send(4, 'late')
  assert.deepEqual(c.seen(), ['a', 'b', 'c', 'd'])
  assert.deepEqual(c.page.warnings.map((w) => w[0]), [warningNoCallback(c.page.run('channel.id'))])
})

test('an end marker before the last message unregisters right after that message', async () => {
  const c = await channelPage()
  c.send(0, { n: 0 })
  c.send(1, { n: 1 })
  c.end(3)
  assert.equal(c.registered(), true)
  c.send(2, { n: 2 })
  assert.deepEqual(c.seen(), [{ n: 0 }, { n: 1 }, { n: 2 }])
  assert.equal(c.registered(), false)
})

test('a channel that ends with index 0 unregisters at once', async () => {
  const c = await channelPage()
  c.end(0)
  assert.equal(c.registered(), false)
  assert.deepEqual(c.seen(), [])
})

test('a channel serialises as its reference and takes a handler later', async () => {
  const page = await apiBridgePage()
  const [json, ipc, id] = page.value(`(() => {
    const c = new __VELTO__.core.Channel()
    globalThis.later = c
    return [JSON.stringify({ c }), c.__VELTO_TO_IPC_KEY__(), c.id]
  })()`)
  assert.equal(json, `{"c":"__CHANNEL__:${id}"}`)
  assert.equal(ipc, `__CHANNEL__:${id}`)
  page.run(`globalThis.got = []; later.onmessage = (m) => got.push(m)`)
  page.run(`__VELTO_INTERNALS__.runCallback(later.id, { message: 5, index: 0 })`)
  assert.deepEqual(page.value('got'), [5])
})

// A recording page whose listen answers increasing ids; `deliver` runs a
// recorded handler the way the host's delivery does.
async function eventPage() {
  let nextId = 7
  const page = await recordingPage({ 'plugin:event|listen': () => nextId++ })
  page.run(`
    globalThis.log = []
    window.__VELTO_EVENT_PLUGIN_INTERNALS__ = {
      unregisterListener: (event, eventId) => log.push(['unregisterListener', event, eventId])
    }
    globalThis.deliver = (n, envelope) => {
      const listen = calls.filter((c) => c.cmd === 'plugin:event|listen')[n]
      return __VELTO_INTERNALS__.runCallback(listen.args.handler, envelope)
    }`)
  return page
}

const commands = (page) => page.value('calls.map((c) => [c.cmd, c.wire])')

test('onCloseRequested destroys the window unless the handler prevented it', async () => {
  for (const prevent of [false, true]) {
    const page = await eventPage()
    await page.run(`__VELTO__.window.getCurrentWindow().onCloseRequested(async (e) => {
      log.push(['handler', e.event, e.id, e instanceof __VELTO__.window.CloseRequestedEvent])
      await Promise.resolve()
      if (${prevent}) e.preventDefault()
    })`)
    page.run(`deliver(0, { event: 'velto://close-requested', payload: null, id: 7 })`)
    await settle()
    assert.deepEqual(page.value('log'), [['handler', 'velto://close-requested', 7, true]])
    const expected = [
      ['plugin:event|listen', { event: 'velto://close-requested', target: { kind: 'Window', label: 'main' }, handler: page.run('calls[0].args.handler') }]
    ]
    if (!prevent) expected.push(['plugin:window|destroy', { label: 'main' }])
    assert.deepEqual(commands(page), expected, prevent ? 'prevented' : 'not prevented')
  }
})

test('the unlisten function drops the page callback before the host record', async () => {
  const page = await eventPage()
  await page.run(`__VELTO__.event.listen('ev', () => {}).then((u) => { globalThis.unlisten = u })`)
  page.run('calls.length = 0')
  await page.run('unlisten()')
  assert.deepEqual(page.value('log'), [['unregisterListener', 'ev', 7]])
  assert.deepEqual(commands(page), [['plugin:event|unlisten', { event: 'ev', eventId: 7 }]])
})

test('once removes its listener when the first event arrives, then runs the handler', async () => {
  const page = await eventPage()
  await page.run(`__VELTO__.event.once('ev', (e) => log.push(['handler', e.payload, calls.length]))`)
  page.run(`deliver(0, { event: 'ev', payload: 'first', id: 7 })`)
  await settle()
  assert.deepEqual(page.value('log'), [
    ['unregisterListener', 'ev', 7],
    ['handler', 'first', 2]
  ])
  assert.deepEqual(commands(page)[1], ['plugin:event|unlisten', { event: 'ev', eventId: 7 }])
})

test('with mocked events, listen, emit, once and unlisten work in the page', async () => {
  const page = await recordingPage()
  page.run(`__VELTO__.mocks.mockIPC((cmd, args) => { calls.push({ cmd, args }); return null }, { shouldMockEvents: true })`)
  await page.run(`(async () => {
    const { event } = __VELTO__
    globalThis.got = []
    globalThis.stop = await event.listen('tick', (e) => got.push(['listen', e.payload, e.event]))
    await event.once('tick', (e) => got.push(['once', e.payload]))
    await event.emit('tick', 1)
    await event.emit('tick', 2)
    await stop()
    await event.emit('tick', 3)
    await event.emit('other')
  })()`)
  assert.deepEqual(page.value('got'), [['listen', 1, 'tick'], ['once', 1], ['listen', 2, 'tick']])
  assert.equal(page.run('calls.length'), 0, 'event commands answered by the mock')
})

test('Command.spawn re-emits the process events on its emitters, in index order', async () => {
  const page = await recordingPage({ 'plugin:shell|spawn': 4242 })
  const result = await page.run(`(async () => {
    const { Command } = __VELTO__.shell
    const command = Command.create('tool', ['--flag'])
    globalThis.events = []
    command.stdout.on('data', (line) => events.push(['stdout', line]))
    command.stderr.on('data', (line) => events.push(['stderr', line]))
    command.on('error', (e) => events.push(['error', e]))
    command.on('close', (p) => events.push(['close', p]))
    command.once('close', () => events.push(['close once']))
    const child = await command.spawn()
    const channelId = calls[0].args.onEvent.id
    const send = (index, message) => __VELTO_INTERNALS__.runCallback(channelId, { message, index })
    send(0, { event: 'Stdout', payload: 'out 1' })
    send(2, { event: 'Stdout', payload: 'out 2' })
    send(1, { event: 'Stderr', payload: 'err 1' })
    send(3, { event: 'Error', payload: 'broken pipe' })
    send(4, { event: 'Terminated', payload: { code: 0, signal: null } })
    send(5, { event: 'Terminated', payload: { code: 1, signal: null } })
    return { pid: child.pid, isChild: child instanceof __VELTO__.shell.Child }
  })()`)
  assert.deepEqual(structuredClone(result), { pid: 4242, isChild: true })
  assert.deepEqual(page.value('events'), [
    ['stdout', 'out 1'],
    ['stderr', 'err 1'],
    ['stdout', 'out 2'],
    ['error', 'broken pipe'],
    ['close', { code: 0, signal: null }],
    ['close once'],
    ['close', { code: 1, signal: null }]
  ])
})

test('EventEmitter keeps call order, once, prepend and counts without host calls', async () => {
  const page = await recordingPage()
  const got = page.value(`(() => {
    const e = new __VELTO__.shell.EventEmitter()
    const out = []
    const a = (v) => out.push('a' + v)
    e.on('x', a)
    e.once('x', (v) => out.push('once' + v))
    e.prependListener('x', (v) => out.push('first' + v))
    e.prependOnceListener('x', (v) => out.push('firstOnce' + v))
    const counts = [e.listenerCount('x')]
    const emitted = [e.emit('x', 1), e.emit('x', 2)]
    e.off('x', a)
    counts.push(e.listenerCount('x'))
    e.removeAllListeners()
    emitted.push(e.emit('x', 3))
    counts.push(e.listenerCount('x'), e.listenerCount('never'))
    return { out, counts, emitted }
  })()`)
  assert.deepEqual(got, {
    out: ['firstOnce1', 'first1', 'a1', 'once1', 'first2', 'a2'],
    counts: [4, 1, 0, 0],
    emitted: [true, true, false]
  })
  assert.equal(page.run('calls.length'), 0)
})

test('a Window announces its creation, or its failure, to its own listeners only', async () => {
  const page = await recordingPage({
    'plugin:window|create': (args) => {
      if (args.options.label === 'bad') throw 'window exists'
      return null
    }
  })
  await page.run(`(async () => {
    const { Window } = __VELTO__.window
    globalThis.got = []
    const good = new Window('good')
    await good.once('velto://created', (e) => got.push(['good', e.event, e.id, e.payload]))
    const bad = new Window('bad', { skip: false })
    await bad.listen('velto://error', (e) => got.push(['bad', e.event, e.id, e.payload]))
    await bad.listen('velto://created', () => got.push(['bad created']))
  })()`)
  await settle()
  await page.run(`(async () => {
    // once: a second local emit reaches nobody.
    await __VELTO__.window.getCurrentWindow().emit('velto://created')
  })()`)
  assert.deepEqual(page.value('got'), [
    ['good', 'velto://created', -1, undefined],
    ['bad', 'velto://error', -1, 'window exists']
  ])
  assert.deepEqual(
    page.value('calls.map((c) => c.cmd)'),
    ['plugin:window|create', 'plugin:window|create'],
    'local events never reach the host'
  )
})

test('mocks refuse to replace the read-only bridge and leave it intact on clearMocks', async () => {
  const page = await apiBridgePage()
  assert.throws(
    () => page.run(`__VELTO__.mocks.mockIPC(() => 1)`),
    /mocks cannot replace the read-only member callbacks of the bridge/
  )
  assert.throws(() => page.run(`__VELTO__.mocks.mockWindows('x')`), /read-only member metadata/)
  page.run(`__VELTO__.mocks.clearMocks()`)
  assert.equal(page.run(`typeof __VELTO_INTERNALS__.invoke`), 'function')
  assert.equal(page.run(`__VELTO__.window.getCurrentWindow().label`), 'main')
})

test('mocks install and remove their members in a page without the host', async () => {
  const page = await recordingPage()
  page.run(`__VELTO__.mocks.mockConvertFileSrc('windows')`)
  assert.equal(page.run(`__VELTO__.core.convertFileSrc('a b/c')`), 'http://asset.localhost/a%20b%2Fc')
  page.run(`__VELTO__.mocks.mockConvertFileSrc('linux')`)
  assert.equal(page.run(`__VELTO__.core.convertFileSrc('a b', 'ipc')`), 'ipc://localhost/a%20b')
  page.run(`__VELTO__.mocks.clearMocks()`)
  assert.deepEqual(
    page.value(`['invoke', 'transformCallback', 'runCallback', 'convertFileSrc', 'metadata'].filter((k) => k in __VELTO_INTERNALS__)`),
    []
  )
  await assert.rejects(page.run(`(async () => __VELTO__.app.getName())()`), { name: 'TypeError' })
})

test('isVelto follows the window property', async () => {
  const bridge = await apiBridgePage()
  assert.equal(bridge.run('__VELTO__.core.isVelto()'), true)
  const bare = await recordingPage()
  assert.equal(bare.run('__VELTO__.core.isVelto()'), false)
})
