// First document-start script of every web view: the page's only way into the
// host's string message channel (the script message handler "ipc").
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (s) => window.webkit.messageHandlers.ipc.postMessage(s)
  })
})
