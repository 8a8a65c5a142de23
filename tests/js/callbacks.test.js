'use strict'
// The document's callback registry and invoke (core script).
const test = require('node:test')
const assert = require('node:assert/strict')
const {
  createPage,
  readScript,
  coreScript,
  plain,
  warningNoCallback,
  bridgePage,
  settle
} = require('./load')

// A page with the bootstrap and the core script only: no dispatcher yet, so
// invoke has to queue.
function corePage(options) {
  return createPage(options).load(readScript('bootstrap'), coreScript())
}

test('callback ids come from crypto.getRandomValues as unsigned 32-bit numbers', () => {
  const page = corePage({ randomValues: [4294967295, 0, 2147483648] })
  const ids = page.value(`[1, 2, 3].map(() => __VELTO_INTERNALS__.transformCallback(() => {}))`)
  assert.deepEqual(ids, [4294967295, 0, 2147483648])

  const random = corePage()
  const many = random.value(
    `Array.from({ length: 200 }, () => __VELTO_INTERNALS__.transformCallback())`
  )
  for (const id of many) assert.ok(Number.isInteger(id) && id >= 0 && id <= 4294967295, `${id}`)
  assert.ok(new Set(many).size > 190, 'ids are random, not a counter or a constant')
  assert.ok(
    many.some((id) => id > 2147483647),
    'the full 32-bit range is used'
  )
})

test('a colliding id replaces the earlier registration', () => {
  const page = corePage({ randomValues: [7, 7] })
  page.run(`
    globalThis.seen = []
    __VELTO_INTERNALS__.transformCallback((d) => seen.push('first ' + d))
    __VELTO_INTERNALS__.transformCallback((d) => seen.push('second ' + d))
    __VELTO_INTERNALS__.runCallback(7, 'x')`)
  assert.deepEqual(page.value('seen'), ['second x'])
  assert.equal(page.run('__VELTO_INTERNALS__.callbacks.size'), 1)
})

test('once-callbacks remove themselves before running; others stay', () => {
  const page = corePage()
  const result = page.value(`
    const internals = __VELTO_INTERNALS__
    const log = []
    const once = internals.transformCallback((d) => log.push(['once', d, internals.callbacks.has(once)]), true)
    const kept = internals.transformCallback((d) => log.push(['kept', d, internals.callbacks.has(kept)]))
    const byDefault = internals.transformCallback(() => {})
    internals.runCallback(once, 1)
    internals.runCallback(once, 2)
    internals.runCallback(kept, 3)
    internals.runCallback(kept, 4)
    internals.runCallback(byDefault, 5)
    ;({ log, onceLeft: internals.callbacks.has(once), keptLeft: internals.callbacks.has(kept),
        defaultLeft: internals.callbacks.has(byDefault), returned: internals.callbacks.get(kept)(9) })`)
  assert.deepEqual(result.log, [
    ['once', 1, false],
    ['kept', 3, true],
    ['kept', 4, true],
    ['kept', 9, true]
  ])
  assert.equal(result.onceLeft, false)
  assert.equal(result.keptLeft, true)
  assert.equal(result.defaultLeft, true, 'once defaults to false')
  assert.equal(result.returned, 4, "the wrapper returns the callback's result")
  assert.equal(page.warnings.length, 1, 'the second run of the once-callback found nothing')
})

test('runCallback of an unknown id warns with the exact text and does not throw', () => {
  const page = corePage()
  page.run(`
    const id = __VELTO_INTERNALS__.transformCallback(() => { throw new Error('must not run') })
    __VELTO_INTERNALS__.unregisterCallback(id)
    __VELTO_INTERNALS__.runCallback(id, 'late reply')
    __VELTO_INTERNALS__.runCallback(12345, null)
    globalThis.removed = id`)
  const removed = page.run('removed')
  assert.deepEqual(page.warnings, [[warningNoCallback(removed)], [warningNoCallback(12345)]])
  assert.equal(
    warningNoCallback(12345),
    "[VELTO] Couldn't find callback id 12345. This might happen when the app is reloaded while Brask is running an asynchronous operation."
  )
  // A registered callback without a function runs without complaint.
  page.run(
    `__VELTO_INTERNALS__.runCallback(__VELTO_INTERNALS__.transformCallback(undefined, true), 1)`
  )
  assert.equal(page.warnings.length, 2)
})

test('invoke queues until the dispatcher exists, then sends in order every 50 ms check', async () => {
  const page = corePage()
  page.run(`
    globalThis.first = __VELTO_INTERNALS__.invoke('plugin:a|one')
    globalThis.second = __VELTO_INTERNALS__.invoke('plugin:a|two', { n: 2 }, { headers: { X: '1' } })`)
  assert.equal(page.intervals.size, 1, 'one check for all queued calls')
  assert.equal([...page.intervals.values()][0].ms, 50)
  page.tick() // still no dispatcher: nothing happens, the check goes on
  assert.equal(page.intervals.size, 1)

  page.run(`globalThis.sent = []; __VELTO_INTERNALS__.ipc = (m) => sent.push(m)`)
  // A call made after the dispatcher appeared but before the check ran waits
  // behind the queued ones.
  page.run(`__VELTO_INTERNALS__.invoke('plugin:a|late')`)
  assert.equal(page.run('sent.length'), 0)
  page.tick()
  assert.equal(page.intervals.size, 0, 'the check stops once the queue is flushed')
  const sent = plain(page.run('sent'))
  assert.deepEqual(
    sent.map((m) => m.cmd),
    ['plugin:a|one', 'plugin:a|two', 'plugin:a|late']
  )
  assert.deepEqual(Object.keys(sent[0]), ['cmd', 'callback', 'error', 'payload', 'options'])
  assert.equal(sent[0].cmd, 'plugin:a|one')
  assert.deepEqual(sent[0].payload, {}, 'payload defaults to an empty object')
  assert.equal(sent[0].options, undefined)
  assert.equal(sent[1].cmd, 'plugin:a|two')
  assert.deepEqual(sent[1].payload, { n: 2 })
  assert.deepEqual(sent[1].options, { headers: { X: '1' } })

  // A call made while the dispatcher exists goes out at once.
  page.run(`__VELTO_INTERNALS__.invoke('plugin:a|now')`)
  assert.equal(page.run('sent.length'), 4)
  assert.equal(page.intervals.size, 0)

  // Success resolves and drops the error callback; error rejects and drops
  // the success callback.
  page.run(`__VELTO_INTERNALS__.runCallback(sent[0].callback, 'answer')`)
  page.run(`__VELTO_INTERNALS__.runCallback(sent[1].error, 'refused')`)
  assert.equal(await page.run('first'), 'answer')
  await assert.rejects(page.run('second'), (e) => e === 'refused')
  for (const m of sent.slice(0, 2)) {
    assert.equal(page.run(`__VELTO_INTERNALS__.callbacks.has(${m.callback})`), false)
    assert.equal(page.run(`__VELTO_INTERNALS__.callbacks.has(${m.error})`), false)
  }
  assert.equal(page.run('__VELTO_INTERNALS__.callbacks.size'), 4, 'the pairs of the last two calls')
})

test('with the whole bridge loaded invoke sends at once and an omitted payload is {}', async () => {
  const page = bridgePage()
  page.run(`__VELTO_INTERNALS__.invoke('greet')`)
  assert.equal(page.intervals.size, 0)
  assert.equal(page.requests.length, 1)
  assert.equal(page.requests[0].body, '{}')
  await settle()
})
