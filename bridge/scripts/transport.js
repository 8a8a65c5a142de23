// Call transport: sends each page message to the host, by the custom protocol
// while it works and by the string message channel after it has failed once.
// The invoke key lives only in this closure; no global property exposes it.
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__

  // Taken now, before any page script runs, so that a later replacement of
  // window.fetch or window.Headers never sees the invoke key header.
  const fetch = window.fetch.bind(window)
  const Headers = window.Headers

  __RAW_process_ipc_message_fn__

  // Android's web view gives custom-scheme handlers no request body, so there
  // only the body-less channel fetch can use the protocol route.
  const protocolCarriesBodies = osName !== 'android'

  // Set by the first failed protocol request; lasts for this document.
  let customProtocolIpcFailed = false

  function useProtocolRoute(cmd) {
    return !customProtocolIpcFailed && (protocolCarriesBodies || cmd === fetchChannelDataCommand)
  }

  function sendByMessageChannel(message) {
    const { cmd, callback, error, options, payload } = message
    const envelope = {
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload,
      __VELTO_INVOKE_KEY__: invokeKey
    }
    window.ipc.postMessage(processIpcMessage(envelope).data)
  }

  // Reads a reply body by its media type; only the text before the first
  // comma counts, as a header repeated by the engine is joined with commas.
  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    switch (contentType) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function sendByProtocol(message) {
    const { cmd, callback, error, options, payload } = message
    const { contentType, data } = processIpcMessage(payload)
    const pageHeaders = options && options.headers
    let headers
    if (pageHeaders) {
      // Headers compares names case-insensitively, so the transport's own
      // values replace page headers of the same name in any spelling.
      headers = new Headers(pageHeaders)
      headers.set('Content-Type', contentType)
      headers.set('Velto-Callback', String(callback))
      headers.set('Velto-Error', String(error))
      headers.set('Velto-Invoke-Key', invokeKey)
    } else {
      // The common call carries no headers of its own: a plain record is
      // cheaper for the engine than a Headers object.
      headers = {
        'Content-Type': contentType,
        'Velto-Callback': String(callback),
        'Velto-Error': String(error),
        'Velto-Invoke-Key': invokeKey
      }
    }

    // Only a failed request or an unreadable body falls back: a failing
    // callback must not resend a call that the host has already answered.
    const fallBack = (e) => {
      console.warn(
        'IPC custom protocol failed, Velto will now use the postMessage interface instead',
        e
      )
      customProtocolIpcFailed = true
      sendByMessageChannel(message)
    }
    fetch(window.__VELTO_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
      method: 'POST',
      body: data,
      headers
    }).then((response) => {
      const id = response.headers.get('Velto-Response') === 'ok' ? callback : error
      readBody(response).then(
        (body) => window.__VELTO_INTERNALS__.runCallback(id, body),
        fallBack
      )
    }, fallBack)
  }

  Object.defineProperty(window.__VELTO_INTERNALS__, 'postMessage', {
    value: (message) => {
      if (useProtocolRoute(message.cmd)) {
        sendByProtocol(message)
      } else {
        sendByMessageChannel(message)
      }
    }
  })
})()
