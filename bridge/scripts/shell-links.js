// Links that open in a new window ("_blank") to a web, mail or telephone
// address go to "plugin:shell|open" instead of a window of the application.
// Listens on the body, so it sees a click before the opener's link script on
// window, which then finds the click taken.
const prefixes = __TEMPLATE_prefixes__
const command = __TEMPLATE_command__

function start() {
  const body = document.querySelector('body')
  if (!body) {
    return
  }
  body.addEventListener('click', (event) => {
    let target = event.target
    while (target != null) {
      if (typeof target.matches === 'function' && target.matches('a')) {
        const href = target.href
        if (href && prefixes.some((p) => href.startsWith(p)) && target.target === '_blank') {
          // The result is not awaited; a refusal is not reported.
          window.__VELTO_INTERNALS__.invoke(command, { path: href }).catch(() => {})
          event.preventDefault()
        }
        break
      }
      target = target.parentElement
    }
  })
}

if (document.readyState === 'complete' || document.readyState === 'interactive') {
  start()
} else {
  window.addEventListener('DOMContentLoaded', start, true)
}
