'use strict'
// The globals the bridge defines: present before any page script, read-only,
// not enumerable; bootstrap, metadata, pattern, path values, convertFileSrc.
const test = require('node:test')
const assert = require('node:assert/strict')
const {
  bridgePage,
  createPage,
  readScript,
  fillTemplate,
  buildBridge,
  buildTransport
} = require('./load')

test('the bridge globals are in place with their values', () => {
  const page = bridgePage()
  assert.deepEqual(
    page.value(`({
      isVelto: window.isVelto,
      metadata: __VELTO_INTERNALS__.metadata,
      pattern: __VELTO_INTERNALS__.__VELTO_PATTERN__,
      path: __VELTO_INTERNALS__.plugins.path,
      members: Object.getOwnPropertyNames(__VELTO_INTERNALS__).sort(),
      ipc: Object.keys(window.ipc),
      delivery: typeof window.__internal_unstable_listeners_function_id__,
      unregister: typeof window.__VELTO_EVENT_PLUGIN_INTERNALS__.unregisterListener,
      registry: typeof window.__internal_unstable_listeners_object_id__
    })`),
    {
      isVelto: true,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      pattern: { pattern: 'brownfield' },
      path: { sep: '/', delimiter: ':' },
      members: [
        '__VELTO_PATTERN__',
        'callbacks',
        'convertFileSrc',
        'invoke',
        'ipc',
        'metadata',
        'plugins',
        'postMessage',
        'runCallback',
        'transformCallback',
        'unregisterCallback'
      ],
      ipc: ['postMessage'],
      delivery: 'function',
      unregister: 'function',
      registry: 'undefined'
    }
  )
  assert.equal(page.run('__VELTO_INTERNALS__.callbacks instanceof Map'), true)
  const windows = bridgePage({ osName: 'windows' })
  assert.deepEqual(windows.value(`__VELTO_INTERNALS__.plugins.path`), { sep: '\\', delimiter: ';' })
})

test('labels that need escaping reach the metadata intact', () => {
  const page = createPage()
  const [bootstrap, , metadata] = buildBridge(
    { windowLabel: `it's "a" \\ label`, webviewLabel: 'ünï\u2028' },
    ''
  )
  page.load(bootstrap, metadata)
  assert.deepEqual(page.value('__VELTO_INTERNALS__.metadata'), {
    currentWindow: { label: `it's "a" \\ label` },
    currentWebview: { label: 'ünï\u2028' }
  })
})

test('assignments, deletions and redefinitions leave the globals unchanged', () => {
  const page = bridgePage()
  const attempts = [
    'window.isVelto = false',
    'delete window.isVelto',
    'window.__VELTO_INTERNALS__ = {}',
    '__VELTO_INTERNALS__.invoke = () => "hijacked"',
    'delete __VELTO_INTERNALS__.invoke',
    '__VELTO_INTERNALS__.postMessage = () => {}',
    '__VELTO_INTERNALS__.ipc = () => {}',
    '__VELTO_INTERNALS__.ipc.extra = 1',
    '__VELTO_INTERNALS__.runCallback = () => {}',
    '__VELTO_INTERNALS__.metadata = null',
    '__VELTO_INTERNALS__.__VELTO_PATTERN__.pattern = "isolation"',
    '__VELTO_INTERNALS__.plugins.path = {}',
    'window.ipc = {}',
    'window.ipc.postMessage = () => {}',
    'window.__VELTO_EVENT_PLUGIN_INTERNALS__ = {}',
    'window.__internal_unstable_listeners_function_id__ = null',
    'Object.defineProperty(window, "isVelto", { value: false })'
  ]
  const snapshot = () =>
    page.run(`[window.isVelto, window.__VELTO_INTERNALS__, __VELTO_INTERNALS__.invoke,
      __VELTO_INTERNALS__.postMessage, __VELTO_INTERNALS__.ipc, __VELTO_INTERNALS__.runCallback,
      __VELTO_INTERNALS__.metadata, __VELTO_INTERNALS__.__VELTO_PATTERN__.pattern,
      __VELTO_INTERNALS__.plugins.path, window.ipc, window.ipc.postMessage,
      window.__VELTO_EVENT_PLUGIN_INTERNALS__, window.__internal_unstable_listeners_function_id__,
      __VELTO_INTERNALS__.ipc.extra]`)
  const before = snapshot()
  for (const attempt of attempts) {
    // Silently ignored in sloppy code (or refused where the engine must say so)...
    try {
      page.run(attempt)
    } catch (e) {
      assert.ok(attempt.startsWith('Object.defineProperty'), `${attempt}: ${e}`)
    }
    // ...and a TypeError in strict code. (A refused delete of a property of
    // the vm's global object does not raise, unlike in a browser.)
    if (attempt.startsWith('delete window.')) continue
    assert.throws(
      () => page.run(`'use strict'; ${attempt}`),
      (e) => e.name === 'TypeError',
      attempt
    )
  }
  const after = snapshot()
  before.forEach((value, i) => assert.equal(after[i], value, `global ${i}`))
})

test('the bridge globals are not enumerable', () => {
  const page = bridgePage()
  const keys = page.value('Object.keys(window)')
  for (const name of [
    'ipc',
    'isVelto',
    '__VELTO_INTERNALS__',
    '__VELTO_EVENT_PLUGIN_INTERNALS__',
    '__internal_unstable_listeners_function_id__'
  ]) {
    assert.ok(!keys.includes(name), name)
  }
  assert.deepEqual(page.value('Object.keys(__VELTO_INTERNALS__)'), ['plugins'])
  assert.deepEqual(page.value('Object.keys(__VELTO_INTERNALS__.plugins)'), [])
})

test('the pattern object is frozen all the way down', () => {
  const page = createPage().load(readScript('bootstrap'))
  page.load(
    fillTemplate(readScript('pattern'), {
      pattern: { pattern: 'brownfield', nested: { deep: { leaf: 1 } }, list: [{ item: true }] }
    })
  )
  assert.deepEqual(
    page.value(`(() => {
      const p = __VELTO_INTERNALS__.__VELTO_PATTERN__
      return [p, p.nested, p.nested.deep, p.list, p.list[0]].map(Object.isFrozen)
    })()`),
    [true, true, true, true, true]
  )
  const bridge = bridgePage()
  assert.equal(bridge.run('Object.isFrozen(__VELTO_INTERNALS__.__VELTO_PATTERN__)'), true)
  assert.equal(bridge.run('Object.isFrozen(__VELTO_INTERNALS__.ipc)'), true)
})

test('an internals object that is already there is kept and extended', () => {
  const page = createPage()
  page.run(`Object.defineProperty(window, '__VELTO_INTERNALS__', {
    value: { plugins: { other: 1 }, own: 'kept' }, configurable: true })`)
  const before = page.run('window.__VELTO_INTERNALS__')
  page.load(readScript('bootstrap'), ...buildBridge({}, buildTransport('k', 'linux')).slice(1))
  assert.equal(page.run('window.__VELTO_INTERNALS__'), before)
  assert.equal(page.run('__VELTO_INTERNALS__.own'), 'kept')
  assert.equal(page.run('typeof __VELTO_INTERNALS__.invoke'), 'function')

  // A falsy one is replaced.
  const falsy = createPage()
  falsy.run(`window.__VELTO_INTERNALS__ = null`)
  falsy.load(readScript('bootstrap'))
  assert.deepEqual(falsy.value('__VELTO_INTERNALS__'), { plugins: {} })
})

test('Object.prototype is frozen only when the bridge is asked to', () => {
  for (const freezePrototype of [false, true]) {
    const page = bridgePage({ config: { freezePrototype } })
    assert.equal(page.run('Object.isExtensible(Object.prototype)'), !freezePrototype)
    assert.equal(page.run('Object.isFrozen(Object.prototype)'), freezePrototype)
  }
})

test('convertFileSrc builds the custom-protocol address of the platform', () => {
  const cases = [
    [
      'linux',
      false,
      `convertFileSrc('/tmp/a b/c.png')`,
      'asset://localhost/%2Ftmp%2Fa%20b%2Fc.png'
    ],
    ['linux', false, `convertFileSrc('dir/my file', 'ipc')`, 'ipc://localhost/dir%2Fmy%20file'],
    ['linux', true, `convertFileSrc('plugin:x|y', 'ipc')`, 'ipc://localhost/plugin%3Ax%7Cy'],
    [
      'windows',
      false,
      `convertFileSrc('dir/my file', 'ipc')`,
      'http://ipc.localhost/dir%2Fmy%20file'
    ],
    [
      'windows',
      true,
      `convertFileSrc('C:\\\\x#?.txt')`,
      'https://asset.localhost/C%3A%5Cx%23%3F.txt'
    ],
    ['android', false, `convertFileSrc('é')`, 'http://asset.localhost/%C3%A9']
  ]
  for (const [osName, useHttpsScheme, call, expected] of cases) {
    const page = bridgePage({ osName, config: { useHttpsScheme } })
    assert.equal(page.run(`__VELTO_INTERNALS__.${call}`), expected, `${osName} ${call}`)
  }
})

test('window.ipc hands the string to the script message handler', () => {
  const page = bridgePage()
  page.run(`window.ipc.postMessage('{"cmd":"x"}')`)
  assert.deepEqual(page.posted, ['{"cmd":"x"}'])
  assert.equal(page.run('Object.isFrozen(window.ipc)'), true)
})
