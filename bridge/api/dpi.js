// dpi: sizes and positions in logical or physical pixels. The unit classes
// travel as plain {width, height} or {x, y}; the wrappers Size and Position
// travel tagged with their unit, {"Logical": {...}} or {"Physical": {...}}.
const { SERIALIZE_TO_IPC_FN } = require('./core')

// Reads the two numbers of a unit class from (a, b), from a plain object, or
// from the tagged form of the class's own unit. An object of the other unit
// is refused: converting needs a scale factor.
function readPair(type, keys, args) {
  if (args.length !== 1) return [args[0], args[1]]
  let value = args[0]
  if (value === null || typeof value !== 'object') {
    throw new TypeError(`expected two numbers or an object with ${keys.join(' and ')}`)
  }
  const other = type === 'Logical' ? 'Physical' : 'Logical'
  if (other in value || value.type === other) {
    throw new TypeError(`a ${type} value cannot be made from a ${other} one`)
  }
  if (type in value) value = value[type]
  return [value[keys[0]], value[keys[1]]]
}

class LogicalSize {
  constructor(...args) {
    this.type = 'Logical'
    ;[this.width, this.height] = readPair('Logical', ['width', 'height'], args)
  }

  toPhysical(scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { width: this.width, height: this.height }
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

class PhysicalSize {
  constructor(...args) {
    this.type = 'Physical'
    ;[this.width, this.height] = readPair('Physical', ['width', 'height'], args)
  }

  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { width: this.width, height: this.height }
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

class LogicalPosition {
  constructor(...args) {
    this.type = 'Logical'
    ;[this.x, this.y] = readPair('Logical', ['x', 'y'], args)
  }

  toPhysical(scaleFactor) {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { x: this.x, y: this.y }
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

class PhysicalPosition {
  constructor(...args) {
    this.type = 'Physical'
    ;[this.x, this.y] = readPair('Physical', ['x', 'y'], args)
  }

  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { x: this.x, y: this.y }
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

// The unit value a wrapper holds: an object of one of the two classes (or one
// that says its type), a wrapper, or a tagged form.
function unitValue(value, wrapper, Logical, Physical) {
  if (value instanceof wrapper) return value.value
  if (value instanceof Logical || value instanceof Physical) return value
  if (value !== null && typeof value === 'object') {
    if ('Logical' in value || value.type === 'Logical') return new Logical(value)
    if ('Physical' in value || value.type === 'Physical') return new Physical(value)
  }
  throw new TypeError(
    `expected a ${Logical.name}, a ${Physical.name}, a ${wrapper.name} or a tagged form`
  )
}

class Size {
  constructor(size) {
    this.size = unitValue(size, Size, LogicalSize, PhysicalSize)
  }

  get value() {
    return this.size
  }

  toLogical(scaleFactor) {
    return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor)
  }

  toPhysical(scaleFactor) {
    return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { [this.size.type]: { width: this.size.width, height: this.size.height } }
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

class Position {
  constructor(position) {
    this.position = unitValue(position, Position, LogicalPosition, PhysicalPosition)
  }

  get value() {
    return this.position
  }

  toLogical(scaleFactor) {
    return this.position instanceof LogicalPosition
      ? this.position
      : this.position.toLogical(scaleFactor)
  }

  toPhysical(scaleFactor) {
    return this.position instanceof PhysicalPosition
      ? this.position
      : this.position.toPhysical(scaleFactor)
  }

  [SERIALIZE_TO_IPC_FN]() {
    return { [this.position.type]: { x: this.position.x, y: this.position.y } }
  }

  toJSON() {
    return this[SERIALIZE_TO_IPC_FN]()
  }
}

module.exports = { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize, Position, Size }
