// Links that leave the application open in the user's default handler: a
// main-button click on a link to another origin that targets a new window, or
// is held with Ctrl or Shift, goes to the opener instead of the engine.
// Listens on window in the bubbling phase, so page handlers (and the shell's
// link script on the body) see the click first and may take it.
const protocols = __TEMPLATE_protocols__
const command = __TEMPLATE_command__

function linkOf(event) {
  const path = typeof event.composedPath === 'function' ? event.composedPath() : []
  for (const node of path) {
    if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
      return node
    }
  }
  return null
}

window.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
    return
  }
  const link = linkOf(event)
  if (!link || !link.href) {
    return
  }
  if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) {
    return
  }
  let url
  try {
    url = new URL(link.href)
  } catch (e) {
    return
  }
  if (url.origin === window.location.origin || !protocols.includes(url.protocol)) {
    return
  }
  event.preventDefault()
  // The URL object travels as its full href. A refusal is not reported.
  window.__VELTO_INTERNALS__.invoke(command, { url }).catch(() => {})
})
