// Assembles the modules of this folder into the three page scripts of the
// global page API: core-api.js (window.__VELTO__ with its twelve
// namespaces), opener-api.js and shell-api.js (the read-only members
// "opener" and "shell", added only when window.__VELTO__ exists).
//
// Each module is written in the CommonJS style: it takes what it needs with
// require('./<name>') and hands out its members through module.exports. A
// script holds its entry module and every module it reaches, each wrapped in
// a function, plus a small require over them, all inside one strict IIFE;
// nothing leaks into the page but the documented globals.
//
// Usage: node build.mjs <output folder>   (writes the three files, each only
// when its text changed, so that the build's embedding step reruns only then)
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const sourceDir = path.dirname(fileURLToPath(import.meta.url))

export const SCRIPTS = [
  {
    name: 'core-api',
    entry: 'index',
    header: '// NORVE global page API: window.__VELTO__.',
    wrap: (bundle) => `var __VELTO_IIFE__ = ${bundle}\nwindow.__VELTO__ = __VELTO_IIFE__\n`
  },
  {
    name: 'opener-api',
    entry: 'opener',
    header: '// NORVE global page API: window.__VELTO__.opener.',
    wrap: (bundle) =>
      `if (window.__VELTO__) {\n  Object.defineProperty(window.__VELTO__, 'opener', { value: ${bundle} })\n}\n`
  },
  {
    name: 'shell-api',
    entry: 'shell',
    header: '// NORVE global page API: window.__VELTO__.shell.',
    wrap: (bundle) =>
      `if (window.__VELTO__) {\n  Object.defineProperty(window.__VELTO__, 'shell', { value: ${bundle} })\n}\n`
  }
]

const REQUIRE = /\brequire\('\.\/([A-Za-z0-9_-]+)'\)/g

function readModule(dir, name) {
  const file = path.join(dir, `${name}.js`)
  if (!existsSync(file)) throw new Error(`module ./${name} not found in ${dir}`)
  return readFileSync(file, 'utf8')
}

// The entry and every module it reaches, dependencies first.
function collect(dir, entry) {
  const order = []
  const seen = new Map() // name -> source
  const visit = (name, from) => {
    if (seen.has(name)) return
    let source
    try {
      source = readModule(dir, name)
    } catch (e) {
      throw new Error(from ? `${e.message} (required by ./${from})` : e.message)
    }
    seen.set(name, source)
    for (const [, dependency] of source.matchAll(REQUIRE)) visit(dependency, name)
    order.push(name)
  }
  visit(entry, null)
  return order.map((name) => ({ name, source: seen.get(name) }))
}

function bundle(dir, entry) {
  const definitions = collect(dir, entry)
    .map(
      ({ name, source }) =>
        `  // ---- ${name}.js\n  './${name}': function (module, exports, require) {\n` +
        source.trimEnd() +
        '\n  }'
    )
    .join(',\n\n')
  return `(function () {
  'use strict'
  const definitions = {
${definitions}
  }
  const cache = Object.create(null)
  function require(name) {
    if (!(name in cache)) {
      const module = { exports: {} }
      cache[name] = module
      definitions[name](module, module.exports, require)
    }
    return cache[name].exports
  }
  return require('./${entry}')
})()`
}

// name -> script text, for every script of SCRIPTS.
export function assemble(dir = sourceDir) {
  const out = {}
  for (const script of SCRIPTS) {
    out[script.name] = `${script.header}\n${script.wrap(bundle(dir, script.entry))}`
  }
  return out
}

function main(outDir) {
  if (!outDir) {
    console.error('usage: node build.mjs <output folder>')
    process.exit(2)
  }
  mkdirSync(outDir, { recursive: true })
  for (const [name, text] of Object.entries(assemble())) {
    const file = path.join(outDir, `${name}.js`)
    if (!existsSync(file) || readFileSync(file, 'utf8') !== text) writeFileSync(file, text)
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main(process.argv[2])
  } catch (e) {
    console.error(`build.mjs: ${e.message}`)
    process.exit(1)
  }
}
