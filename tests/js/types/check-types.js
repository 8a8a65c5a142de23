'use strict'
// Type-checks the page API declarations (bridge/api/velto.d.ts) against a
// typed usage file with the TypeScript compiler pinned in package-lock.json.
// Installs that compiler with `npm ci` first when node_modules lacks it or
// holds another version.
const fs = require('node:fs')
const path = require('node:path')
const { spawnSync } = require('node:child_process')

const root = process.env.NORVE_SOURCE_DIR || path.resolve(__dirname, '..', '..', '..')
const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'))

function installedVersion() {
  try {
    return readJson(path.join(root, 'node_modules', 'typescript', 'package.json')).version
  } catch {
    return null
  }
}

const pinned = readJson(path.join(root, 'package-lock.json')).packages['node_modules/typescript']
  .version
if (installedVersion() !== pinned) {
  console.log(`check-types: installing typescript ${pinned} with npm ci`)
  const npm = spawnSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: root, stdio: 'inherit' })
  if (npm.status !== 0 || installedVersion() !== pinned) {
    console.error(`check-types: npm ci failed to install typescript ${pinned}`)
    process.exit(1)
  }
}

const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc')
const project = path.join(__dirname, 'tsconfig.json')
const run = spawnSync(process.execPath, [tsc, '--noEmit', '-p', project], { stdio: 'inherit' })
if (run.status === 0) console.log('check-types: velto.d.ts and usage.ts type-check')
process.exit(run.status === null ? 1 : run.status)
