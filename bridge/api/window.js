// window: the page's native windows and the monitors. A Window names its
// window by label; every method sends that label with the command.
const { invoke } = require('./core')
const {
  LogicalPosition,
  LogicalSize,
  PhysicalPosition,
  PhysicalSize,
  Position,
  Size
} = require('./dpi')
const { VeltoEvent } = require('./event')
const { transformImage } = require('./image')
const { defineEventMethods, defineMethod, listenDragDrop, localEvents, parentLabel, snake } = require('./shared')

const UserAttentionType = Object.freeze({
  Critical: 1,
  Informational: 2,
  1: 'Critical',
  2: 'Informational'
})

const ProgressBarStatus = Object.freeze({
  None: 'none',
  Normal: 'normal',
  Indeterminate: 'indeterminate',
  Paused: 'paused',
  Error: 'error'
})

const Effect = Object.freeze({
  AppearanceBased: 'appearanceBased',
  Light: 'light',
  Dark: 'dark',
  MediumLight: 'mediumLight',
  UltraDark: 'ultraDark',
  Titlebar: 'titlebar',
  Selection: 'selection',
  Menu: 'menu',
  Popover: 'popover',
  Sidebar: 'sidebar',
  HeaderView: 'headerView',
  Sheet: 'sheet',
  WindowBackground: 'windowBackground',
  HudWindow: 'hudWindow',
  FullScreenUI: 'fullScreenUI',
  Tooltip: 'tooltip',
  ContentBackground: 'contentBackground',
  UnderWindowBackground: 'underWindowBackground',
  UnderPageBackground: 'underPageBackground',
  Mica: 'mica',
  Blur: 'blur',
  Acrylic: 'acrylic',
  Tabbed: 'tabbed',
  TabbedDark: 'tabbedDark',
  TabbedLight: 'tabbedLight'
})

const EffectState = Object.freeze({
  FollowsWindowActiveState: 'followsWindowActiveState',
  Active: 'active',
  Inactive: 'inactive'
})

// The event object of onCloseRequested: the window is destroyed after the
// handler unless the handler called preventDefault().
class CloseRequestedEvent {
  #preventDefault = false

  constructor(envelope) {
    this.event = envelope.event
    this.id = envelope.id
  }

  preventDefault() {
    this.#preventDefault = true
  }

  isPreventDefault() {
    return this.#preventDefault
  }
}

class Window {
  constructor(label, options = {}) {
    this.label = label
    this.listeners = Object.create(null)
    if (!(options && options.skip)) {
      localEvents.create(this, 'plugin:window|create', {
        options: { ...options, parent: parentLabel(options && options.parent), label }
      })
    }
  }

  async onResized(handler) {
    return this.listen(VeltoEvent.WINDOW_RESIZED, (e) =>
      handler({ ...e, payload: new PhysicalSize(e.payload) })
    )
  }

  async onMoved(handler) {
    return this.listen(VeltoEvent.WINDOW_MOVED, (e) =>
      handler({ ...e, payload: new PhysicalPosition(e.payload) })
    )
  }

  async onCloseRequested(handler) {
    return this.listen(VeltoEvent.WINDOW_CLOSE_REQUESTED, async (e) => {
      const event = new CloseRequestedEvent(e)
      await handler(event)
      if (!event.isPreventDefault()) await this.destroy()
    })
  }

  async onFocusChanged(handler) {
    const focus = await this.listen(VeltoEvent.WINDOW_FOCUS, (e) =>
      handler({ ...e, payload: true })
    )
    const blur = await this.listen(VeltoEvent.WINDOW_BLUR, (e) => handler({ ...e, payload: false }))
    return async () => {
      await focus()
      await blur()
    }
  }

  async onScaleChanged(handler) {
    return this.listen(VeltoEvent.WINDOW_SCALE_FACTOR_CHANGED, handler)
  }

  async onThemeChanged(handler) {
    return this.listen(VeltoEvent.WINDOW_THEME_CHANGED, handler)
  }

  async onDragDropEvent(handler) {
    return listenDragDrop(this, handler)
  }

  // Commands with their own argument forms ---------------------------------

  async requestUserAttention(requestType) {
    let value = null
    if (requestType) {
      value = { type: requestType === UserAttentionType.Critical ? 'Critical' : 'Informational' }
    }
    return invoke('plugin:window|request_user_attention', { label: this.label, value })
  }

  async clearEffects() {
    return invoke('plugin:window|set_effects', { label: this.label, value: null })
  }

  async setSize(size) {
    return invoke('plugin:window|set_size', { label: this.label, value: new Size(size) })
  }

  async setMinSize(size) {
    return invoke('plugin:window|set_min_size', {
      label: this.label,
      value: size ? new Size(size) : null
    })
  }

  async setMaxSize(size) {
    return invoke('plugin:window|set_max_size', {
      label: this.label,
      value: size ? new Size(size) : null
    })
  }

  async setSizeConstraints(constraints) {
    const logical = (pixels) => (pixels ? { Logical: pixels } : null)
    const c = constraints || {}
    return invoke('plugin:window|set_size_constraints', {
      label: this.label,
      value: {
        minWidth: logical(c.minWidth),
        minHeight: logical(c.minHeight),
        maxWidth: logical(c.maxWidth),
        maxHeight: logical(c.maxHeight)
      }
    })
  }

  async setPosition(position) {
    return invoke('plugin:window|set_position', {
      label: this.label,
      value: new Position(position)
    })
  }

  async setCursorPosition(position) {
    return invoke('plugin:window|set_cursor_position', {
      label: this.label,
      value: new Position(position)
    })
  }

  async setIcon(icon) {
    return invoke('plugin:window|set_icon', { label: this.label, value: transformImage(icon) })
  }

  async setOverlayIcon(icon) {
    return invoke('plugin:window|set_overlay_icon', {
      label: this.label,
      value: transformImage(icon)
    })
  }

  async setBackgroundColor(color) {
    return invoke('plugin:window|set_background_color', { color })
  }
}

defineEventMethods(Window.prototype, 'Window')

// Queries send {label}; positions and sizes come back as unit classes.
const QUERIES = {
  scaleFactor: null,
  innerPosition: PhysicalPosition,
  outerPosition: PhysicalPosition,
  innerSize: PhysicalSize,
  outerSize: PhysicalSize,
  isFullscreen: null,
  isMinimized: null,
  isMaximized: null,
  isFocused: null,
  isDecorated: null,
  isResizable: null,
  isMaximizable: null,
  isMinimizable: null,
  isClosable: null,
  isVisible: null,
  isEnabled: null,
  isAlwaysOnTop: null,
  title: null,
  theme: null
}

// Actions send {label}.
const ACTIONS = [
  'center',
  'maximize',
  'unmaximize',
  'toggleMaximize',
  'minimize',
  'unminimize',
  'show',
  'hide',
  'close',
  'destroy',
  'setFocus',
  'startDragging'
]

// Setters send {label, value}.
const SETTERS = [
  'setResizable',
  'setEnabled',
  'setMaximizable',
  'setMinimizable',
  'setClosable',
  'setTitle',
  'setDecorations',
  'setShadow',
  'setEffects',
  'setAlwaysOnTop',
  'setAlwaysOnBottom',
  'setContentProtected',
  'setFullscreen',
  'setSimpleFullscreen',
  'setFocusable',
  'setSkipTaskbar',
  'setCursorGrab',
  'setCursorVisible',
  'setCursorIcon',
  'setIgnoreCursorEvents',
  'startResizeDragging',
  'setBadgeCount',
  'setBadgeLabel',
  'setProgressBar',
  'setVisibleOnAllWorkspaces',
  'setTitleBarStyle',
  'setTheme'
]

for (const [name, Wrap] of Object.entries(QUERIES)) {
  const cmd = `plugin:window|${snake(name)}`
  defineMethod(Window.prototype, name, async function () {
    const reply = await invoke(cmd, { label: this.label })
    return Wrap ? new Wrap(reply) : reply
  })
}
for (const name of ACTIONS) {
  const cmd = `plugin:window|${snake(name)}`
  defineMethod(Window.prototype, name, async function () {
    return invoke(cmd, { label: this.label })
  })
}
for (const name of SETTERS) {
  const cmd = `plugin:window|${snake(name)}`
  defineMethod(Window.prototype, name, async function (value) {
    return invoke(cmd, { label: this.label, value })
  })
}

function getCurrentWindow() {
  return new Window(window.__VELTO_INTERNALS__.metadata.currentWindow.label, { skip: true })
}

async function getAllWindows() {
  const labels = await invoke('plugin:window|get_all_windows')
  return labels.map((label) => new Window(label, { skip: true }))
}

// Monitor positions and sizes as unit classes.
function monitor(info) {
  if (info === null || info === undefined) return null
  const result = {
    ...info,
    size: new PhysicalSize(info.size),
    position: new PhysicalPosition(info.position)
  }
  if (info.workArea) {
    result.workArea = {
      position: new PhysicalPosition(info.workArea.position),
      size: new PhysicalSize(info.workArea.size)
    }
  }
  return result
}

async function currentMonitor() {
  return monitor(await invoke('plugin:window|current_monitor'))
}

async function primaryMonitor() {
  return monitor(await invoke('plugin:window|primary_monitor'))
}

async function monitorFromPoint(x, y) {
  return monitor(await invoke('plugin:window|monitor_from_point', { x, y }))
}

async function availableMonitors() {
  const monitors = await invoke('plugin:window|available_monitors')
  return monitors.map(monitor)
}

async function cursorPosition() {
  return new PhysicalPosition(await invoke('plugin:window|cursor_position'))
}

module.exports = {
  CloseRequestedEvent,
  Effect,
  EffectState,
  LogicalPosition,
  LogicalSize,
  PhysicalPosition,
  PhysicalSize,
  ProgressBarStatus,
  UserAttentionType,
  Window,
  availableMonitors,
  currentMonitor,
  cursorPosition,
  getAllWindows,
  getCurrentWindow,
  monitorFromPoint,
  primaryMonitor
}
