// webviewWindow: a window and the web view that fills it, as one object with
// the methods of both (the window's where both have one).
const { invoke } = require('./core')
const { Window } = require('./window')
const { Webview } = require('./webview')
const { defineEventMethods, defineMethod, localEvents, parentLabel } = require('./shared')

class WebviewWindow {
  constructor(label, options = {}) {
    this.label = label
    this.listeners = Object.create(null)
    if (!(options && options.skip)) {
      localEvents.create(this, 'plugin:webview|create_webview_window', {
        options: { ...options, parent: parentLabel(options && options.parent), label }
      })
    }
  }

  async setBackgroundColor(color) {
    await invoke('plugin:window|set_background_color', { color })
    return invoke('plugin:webview|set_webview_background_color', { color })
  }
}

defineEventMethods(WebviewWindow.prototype, 'WebviewWindow')

// The class's own methods first, then the window's, then the web view's:
// a name already present is not replaced.
for (const source of [Window, Webview]) {
  for (const name of Object.getOwnPropertyNames(source.prototype)) {
    if (name in WebviewWindow.prototype) continue
    defineMethod(WebviewWindow.prototype, name, source.prototype[name])
  }
}

function getCurrentWebviewWindow() {
  return new WebviewWindow(window.__VELTO_INTERNALS__.metadata.currentWebview.label, { skip: true })
}

async function getAllWebviewWindows() {
  const labels = await invoke('plugin:window|get_all_windows')
  return labels.map((label) => new WebviewWindow(label, { skip: true }))
}

module.exports = { WebviewWindow, getAllWebviewWindows, getCurrentWebviewWindow }
