// Drag regions: a primary-button press on an element that carries
// data-velto-drag-region (and not "false") moves the window, a double click
// toggles maximise. Only the element itself is consulted, not its ancestors.
const osName = __TEMPLATE_os_name__
const attribute = 'data-velto-drag-region'

// On Linux the window manager owns the pointer once a move has started, and a
// maximise sent on the second press races with the move that press would
// start; there the toggle waits for the second click's release instead.
const maximiseOnMouseUp = osName === 'linux'

function isDragRegion(target) {
  return (
    target !== null &&
    typeof target === 'object' &&
    typeof target.hasAttribute === 'function' &&
    target.hasAttribute(attribute) &&
    target.getAttribute(attribute) !== 'false'
  )
}

document.addEventListener('mousedown', (e) => {
  if (!isDragRegion(e.target) || e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) {
    return
  }
  e.preventDefault()
  e.stopImmediatePropagation()
  if (e.detail === 1) {
    window.__VELTO_INTERNALS__.invoke('plugin:window|start_dragging')
  } else if (!maximiseOnMouseUp) {
    window.__VELTO_INTERNALS__.invoke('plugin:window|internal_toggle_maximize')
  }
})

if (maximiseOnMouseUp) {
  document.addEventListener('mouseup', (e) => {
    if (!isDragRegion(e.target) || e.button !== 0 || e.detail !== 2) {
      return
    }
    e.preventDefault()
    e.stopImmediatePropagation()
    window.__VELTO_INTERNALS__.invoke('plugin:window|internal_toggle_maximize')
  })
}
