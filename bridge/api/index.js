// The core API object: one member per namespace.
module.exports = {
  app: require('./app'),
  core: require('./core'),
  dpi: require('./dpi'),
  event: require('./event'),
  image: require('./image'),
  menu: require('./menu'),
  mocks: require('./mocks'),
  path: require('./path'),
  tray: require('./tray'),
  webview: require('./webview'),
  webviewWindow: require('./webviewWindow'),
  window: require('./window')
}
