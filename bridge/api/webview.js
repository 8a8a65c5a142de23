// webview: the web views inside the windows. A Webview names its web view by
// label and knows the Window that holds it.
const { invoke } = require('./core')
const { PhysicalPosition, PhysicalSize, Position, Size } = require('./dpi')
const { Window, getCurrentWindow } = require('./window')
const { defineEventMethods, listenDragDrop, localEvents } = require('./shared')

class Webview {
  constructor(window, label, options = {}) {
    this.window = window
    this.label = label
    this.listeners = Object.create(null)
    if (!(options && options.skip)) {
      localEvents.create(this, 'plugin:webview|create_webview', {
        windowLabel: window.label,
        options: { ...options, label }
      })
    }
  }

  async onDragDropEvent(handler) {
    return listenDragDrop(this, handler)
  }

  async position() {
    return new PhysicalPosition(await invoke('plugin:webview|webview_position', { label: this.label }))
  }

  async size() {
    return new PhysicalSize(await invoke('plugin:webview|webview_size', { label: this.label }))
  }

  async close() {
    return invoke('plugin:webview|webview_close', { label: this.label })
  }

  async hide() {
    return invoke('plugin:webview|webview_hide', { label: this.label })
  }

  async show() {
    return invoke('plugin:webview|webview_show', { label: this.label })
  }

  async setFocus() {
    return invoke('plugin:webview|set_webview_focus', { label: this.label })
  }

  async setSize(size) {
    return invoke('plugin:webview|set_webview_size', { label: this.label, value: new Size(size) })
  }

  async setPosition(position) {
    return invoke('plugin:webview|set_webview_position', {
      label: this.label,
      value: new Position(position)
    })
  }

  async setAutoResize(autoResize) {
    return invoke('plugin:webview|set_webview_auto_resize', { label: this.label, value: autoResize })
  }

  async setZoom(scaleFactor) {
    return invoke('plugin:webview|set_webview_zoom', { label: this.label, value: scaleFactor })
  }

  async reparent(window) {
    return invoke('plugin:webview|reparent', {
      label: this.label,
      window: typeof window === 'string' ? window : window.label
    })
  }

  async clearAllBrowsingData() {
    return invoke('plugin:webview|clear_all_browsing_data')
  }

  async setBackgroundColor(color) {
    return invoke('plugin:webview|set_webview_background_color', { color })
  }
}

defineEventMethods(Webview.prototype, 'Webview')

function getCurrentWebview() {
  return new Webview(getCurrentWindow(), window.__VELTO_INTERNALS__.metadata.currentWebview.label, {
    skip: true
  })
}

async function getAllWebviews() {
  const entries = await invoke('plugin:webview|get_all_webviews')
  return entries.map(
    (entry) => new Webview(new Window(entry.windowLabel, { skip: true }), entry.label, { skip: true })
  )
}

module.exports = { Webview, getAllWebviews, getCurrentWebview }
