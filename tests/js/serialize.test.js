'use strict'
// processIpcMessage: how a payload becomes a request body.
const test = require('node:test')
const assert = require('node:assert/strict')
const { createPage, readScript } = require('./load')

const page = createPage().load(readScript('process-ipc-message'))

test('byte buffers and arrays are sent as they are, as raw bytes', () => {
  const cases = [
    'new ArrayBuffer(4)',
    'new Uint8Array([1, 2, 3])',
    'new Float64Array([1.5])',
    'new DataView(new ArrayBuffer(2))',
    '[1, "two", { three: 3 }]',
    '[]'
  ]
  for (const expr of cases) {
    const same = page.run(`(() => {
      const value = ${expr}
      const result = processIpcMessage(value)
      return result.contentType === 'application/octet-stream' && result.data === value
    })()`)
    assert.equal(same, true, expr)
  }
})

test('everything else is JSON, with Maps, byte buffers and wire-form objects rewritten', () => {
  const cases = [
    ['{ a: 1, b: "x" }', '{"a":1,"b":"x"}'],
    ['"text"', '"text"'],
    ['42', '42'],
    ['null', 'null'],
    [
      '{ m: new Map([["k", 1], ["n", new Map([["deep", true]])]]) }',
      '{"m":{"k":1,"n":{"deep":true}}}'
    ],
    ['new Map([["top", [1, 2]]])', '{"top":[1,2]}'],
    ['{ bytes: new Uint8Array([0, 255, 7]) }', '{"bytes":[0,255,7]}'],
    ['{ buffer: new Uint8Array([9, 8]).buffer }', '{"buffer":[9,8]}'],
    ['{ list: [new Uint8Array([1]), new ArrayBuffer(2)] }', '{"list":[[1],[0,0]]}'],
    [
      '{ channel: { id: 5, __VELTO_TO_IPC_KEY__() { return "__CHANNEL__:" + this.id } } }',
      '{"channel":"__CHANNEL__:5"}'
    ],
    [
      '{ outer: { __VELTO_TO_IPC_KEY__: () => ({ inner: new Map([["x", 1]]) }) } }',
      '{"outer":{"inner":{"x":1}}}'
    ],
    // Other typed arrays keep the engine's own JSON form.
    ['{ f: new Int16Array([-1]) }', '{"f":{"0":-1}}']
  ]
  for (const [expr, json] of cases) {
    const result = page.value(`processIpcMessage(${expr})`)
    assert.deepEqual(result, { contentType: 'application/json', data: json }, expr)
  }
})
