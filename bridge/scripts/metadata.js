// Labels of the window and the web view that this document runs in.
Object.defineProperty(window.__VELTO_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __TEMPLATE_current_window_label__ },
    currentWebview: { label: __TEMPLATE_current_webview_label__ }
  }
})
