'use strict'
// Every member of the global page API that calls the host: the command key it
// calls and the argument object it sends, as the payload serialiser writes it.
const test = require('node:test')
const assert = require('node:assert/strict')
const { recordingPage, apiBridgePage } = require('./page-api-support')
const { settle } = require('./load')

// Stands for any callback id (a random number) in an expected argument.
const ID = Symbol('callback id')
// Stands for any channel reference "__CHANNEL__:<callback id>".
const CHANNEL = Symbol('channel')

// The expected value with ID and CHANNEL replaced by what `actual` holds
// there when it has the right form, so that deepEqual reports the rest.
function resolve(expected, actual) {
  if (expected === ID) return Number.isInteger(actual) && actual >= 0 ? actual : expected
  if (expected === CHANNEL) return /^__CHANNEL__:\d+$/.test(actual) ? actual : expected
  if (Array.isArray(expected)) {
    return expected.map((e, i) => resolve(e, Array.isArray(actual) ? actual[i] : undefined))
  }
  if (expected !== null && typeof expected === 'object') {
    const out = {}
    for (const [k, v] of Object.entries(expected)) out[k] = resolve(v, actual && actual[k])
    return out
  }
  return expected
}

const label = { label: 'main' }
const w = (cmd) => `plugin:window|${cmd}`

// [page expression (awaited), [[command key, wire arguments], ...]]
const WINDOW_QUERIES = [
  'scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize', 'isFullscreen',
  'isMinimized', 'isMaximized', 'isFocused', 'isDecorated', 'isResizable', 'isMaximizable',
  'isMinimizable', 'isClosable', 'isVisible', 'isEnabled', 'isAlwaysOnTop', 'title', 'theme'
]
const WINDOW_ACTIONS = [
  'center', 'maximize', 'unmaximize', 'toggleMaximize', 'minimize', 'unminimize', 'show', 'hide',
  'close', 'destroy', 'setFocus', 'startDragging'
]
const WINDOW_SETTERS = [
  'setResizable', 'setEnabled', 'setMaximizable', 'setMinimizable', 'setClosable', 'setTitle',
  'setDecorations', 'setShadow', 'setEffects', 'setAlwaysOnTop', 'setAlwaysOnBottom',
  'setContentProtected', 'setFullscreen', 'setSimpleFullscreen', 'setFocusable', 'setSkipTaskbar',
  'setCursorGrab', 'setCursorVisible', 'setCursorIcon', 'setIgnoreCursorEvents',
  'startResizeDragging', 'setBadgeCount', 'setBadgeLabel', 'setProgressBar',
  'setVisibleOnAllWorkspaces', 'setTitleBarStyle', 'setTheme'
]
const snake = (name) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)
const DIRECTORIES = {
  audioDir: 1, cacheDir: 2, configDir: 3, dataDir: 4, localDataDir: 5, documentDir: 6,
  downloadDir: 7, pictureDir: 8, publicDir: 9, videoDir: 10, resourceDir: 11, tempDir: 12,
  appConfigDir: 13, appDataDir: 14, appLocalDataDir: 15, appCacheDir: 16, appLogDir: 17,
  desktopDir: 18, executableDir: 19, fontDir: 20, homeDir: 21, runtimeDir: 22, templateDir: 23
}

const TABLE = [
  // core
  [`core.invoke('greet', { name: 'a' })`, [['greet', { name: 'a' }]]],
  [`core.invoke('greet')`, [['greet', {}]]],
  [`core.checkPermissions('camera')`, [['plugin:camera|check_permissions', {}]]],
  [`core.requestPermissions('camera')`, [['plugin:camera|request_permissions', {}]]],
  [
    `core.addPluginListener('camera', 'shot', () => {}).then((l) => l.unregister())`,
    [
      ['plugin:camera|register_listener', { event: 'shot', handler: CHANNEL }],
      ['plugin:camera|remove_listener', { event: 'shot', channelId: ID }]
    ]
  ],
  [`new core.Resource(9).close()`, [['plugin:resources|close', { rid: 9 }]]],
  [`new core.Resource(0).close()`, [['plugin:resources|close', { rid: 0 }]]],

  // app
  [`app.getName()`, [['plugin:app|name', {}]]],
  [`app.getVersion()`, [['plugin:app|version', {}]]],
  [`app.getIdentifier()`, [['plugin:app|identifier', {}]]],
  [`app.getVeltoVersion()`, [['plugin:app|velto_version', {}]]],
  [`app.getBundleType()`, [['plugin:app|bundle_type', {}]]],
  [`app.defaultWindowIcon()`, [['plugin:app|default_window_icon', {}]]],
  [`app.fetchDataStoreIdentifiers()`, [['plugin:app|fetch_data_store_identifiers', {}]]],
  [`app.removeDataStore([1, 2])`, [['plugin:app|remove_data_store', { uuid: [1, 2] }]]],
  [`app.show()`, [['plugin:app|app_show', {}]]],
  [`app.hide()`, [['plugin:app|app_hide', {}]]],
  [`app.setTheme('dark')`, [['plugin:app|set_app_theme', { theme: 'dark' }]]],
  [`app.setDockVisibility(false)`, [['plugin:app|set_dock_visibility', { visible: false }]]],
  [
    `app.onBackButtonPress(() => {})`,
    [['plugin:app|register_listener', { event: 'back-button', handler: CHANNEL }]]
  ],

  // event
  [`event.listen('ev', () => {})`, [['plugin:event|listen', { event: 'ev', target: { kind: 'Any' }, handler: ID }]]],
  [
    `event.listen('ev', () => {}, { target: 'main' })`,
    [['plugin:event|listen', { event: 'ev', target: { kind: 'AnyLabel', label: 'main' }, handler: ID }]]
  ],
  [
    `event.once('ev', () => {}, { target: { kind: 'Webview', label: 'v' } })`,
    [['plugin:event|listen', { event: 'ev', target: { kind: 'Webview', label: 'v' }, handler: ID }]]
  ],
  [`event.emit('ev', { a: 1 })`, [['plugin:event|emit', { event: 'ev', payload: { a: 1 } }]]],
  [`event.emit('ev')`, [['plugin:event|emit', { event: 'ev' }]]],
  [
    `event.emitTo('main', 'ev', 2)`,
    [['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'ev', payload: 2 }]]
  ],
  [
    `event.emitTo({ kind: 'App' }, 'ev', null)`,
    [['plugin:event|emit_to', { target: { kind: 'App' }, event: 'ev', payload: null }]]
  ],

  // image
  [`image.Image.new([1, 2, 3, 4], 1, 1)`, [['plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 }]]],
  [`image.Image.new(new Uint8Array([9, 8]), 2, 3)`, [['plugin:image|new', { rgba: [9, 8], width: 2, height: 3 }]]],
  [`image.Image.fromBytes([7])`, [['plugin:image|from_bytes', { bytes: [7] }]]],
  [`image.Image.fromPath('a.png')`, [['plugin:image|from_path', { path: 'a.png' }]]],
  [`img.rgba()`, [['plugin:image|rgba', { rid: 5 }]]],
  [`img.size()`, [['plugin:image|size', { rid: 5 }]]],
  [`img.close()`, [['plugin:resources|close', { rid: 5 }]]],

  // menu: creation
  [
    `menu.MenuItem.new({ text: 'Open', id: 'open', accelerator: 'Ctrl+O', action: () => {} })`,
    [['plugin:menu|new', { kind: 'MenuItem', options: { text: 'Open', id: 'open', accelerator: 'Ctrl+O' }, handler: CHANNEL }]]
  ],
  [
    `menu.CheckMenuItem.new({ text: 'C', checked: true })`,
    [['plugin:menu|new', { kind: 'Check', options: { text: 'C', checked: true }, handler: CHANNEL }]]
  ],
  [
    `menu.IconMenuItem.new({ text: 'I', icon: img })`,
    [['plugin:menu|new', { kind: 'Icon', options: { text: 'I', icon: 5 }, handler: CHANNEL }]]
  ],
  [
    `menu.IconMenuItem.new({ text: 'N', icon: menu.NativeIcon.Folder })`,
    [['plugin:menu|new', { kind: 'Icon', options: { text: 'N', icon: 'Folder' }, handler: CHANNEL }]]
  ],
  [
    `menu.PredefinedMenuItem.new({ item: { About: { name: 'N', icon: img } }, text: 'About' })`,
    [['plugin:menu|new', { kind: 'Predefined', options: { item: { About: { name: 'N', icon: 5 } }, text: 'About' }, handler: CHANNEL }]]
  ],
  [
    `menu.Submenu.new({ text: 'S', icon: img, items: [mi, { text: 'n', action: () => {} }, { text: 'deep', items: [ci, { item: 'Separator' }] }] })`,
    [[
      'plugin:menu|new',
      {
        kind: 'Submenu',
        options: {
          text: 'S',
          icon: 5,
          items: [[12, 'MenuItem'], { text: 'n', handler: CHANNEL }, { text: 'deep', items: [[13, 'Check'], { item: 'Separator' }] }]
        },
        handler: CHANNEL
      }
    ]]
  ],
  [`menu.Menu.new()`, [['plugin:menu|new', { kind: 'Menu', options: null, handler: CHANNEL }]]],
  [
    `menu.Menu.new({ items: [sub, pi] })`,
    [['plugin:menu|new', { kind: 'Menu', options: { items: [[11, 'Submenu'], [15, 'Predefined']] }, handler: CHANNEL }]]
  ],
  [`menu.Menu.default()`, [['plugin:menu|create_default', {}]]],

  // menu: methods
  [`mi.text()`, [['plugin:menu|text', { rid: 12, kind: 'MenuItem' }]]],
  [`pi.text()`, [['plugin:menu|text', { rid: 15, kind: 'Predefined' }]]],
  [`sub.setText('x')`, [['plugin:menu|set_text', { rid: 11, kind: 'Submenu', text: 'x' }]]],
  [`ii.isEnabled()`, [['plugin:menu|is_enabled', { rid: 14, kind: 'Icon' }]]],
  [`ci.setEnabled(false)`, [['plugin:menu|set_enabled', { rid: 13, kind: 'Check', enabled: false }]]],
  [`mi.setAccelerator('Ctrl+Q')`, [['plugin:menu|set_accelerator', { rid: 12, kind: 'MenuItem', accelerator: 'Ctrl+Q' }]]],
  [`mi.setAccelerator(null)`, [['plugin:menu|set_accelerator', { rid: 12, kind: 'MenuItem', accelerator: null }]]],
  [`ci.isChecked()`, [['plugin:menu|is_checked', { rid: 13 }]]],
  [`ci.setChecked(true)`, [['plugin:menu|set_checked', { rid: 13, checked: true }]]],
  [`ii.setIcon(img)`, [['plugin:menu|set_icon', { rid: 14, kind: 'Icon', icon: 5 }]]],
  [`sub.setIcon(null)`, [['plugin:menu|set_icon', { rid: 11, kind: 'Submenu', icon: null }]]],
  [`m.append(mi)`, [['plugin:menu|append', { rid: 10, kind: 'Menu', items: [[12, 'MenuItem']] }]]],
  [
    `sub.prepend([mi, { text: 'p', action: () => {} }])`,
    [['plugin:menu|prepend', { rid: 11, kind: 'Submenu', items: [[12, 'MenuItem'], { text: 'p', handler: CHANNEL }] }]]
  ],
  [`m.insert([ci, ii], 2)`, [['plugin:menu|insert', { rid: 10, kind: 'Menu', items: [[13, 'Check'], [14, 'Icon']], position: 2 }]]],
  [`m.remove(ci)`, [['plugin:menu|remove', { rid: 10, kind: 'Menu', item: [13, 'Check'] }]]],
  [`m.removeAt(0)`, [['plugin:menu|remove_at', { rid: 10, kind: 'Menu', position: 0 }]]],
  [`sub.items()`, [['plugin:menu|items', { rid: 11, kind: 'Submenu' }]]],
  [`m.get('open')`, [['plugin:menu|get', { rid: 10, kind: 'Menu', id: 'open' }]]],
  [
    `m.popup(new dpi.LogicalPosition(3, 4), win)`,
    [['plugin:menu|popup', { rid: 10, kind: 'Menu', window: 'main', at: { Logical: { x: 3, y: 4 } } }]]
  ],
  [
    `sub.popup({ Physical: { x: 1, y: 2 } }, 'other')`,
    [['plugin:menu|popup', { rid: 11, kind: 'Submenu', window: 'other', at: { Physical: { x: 1, y: 2 } } }]]
  ],
  [`m.popup()`, [['plugin:menu|popup', { rid: 10, kind: 'Menu', window: null, at: null }]]],
  [`m.setAsAppMenu()`, [['plugin:menu|set_as_app_menu', { rid: 10 }]]],
  [`m.setAsWindowMenu(win)`, [['plugin:menu|set_as_window_menu', { rid: 10, window: 'main' }]]],
  [`m.setAsWindowMenu()`, [['plugin:menu|set_as_window_menu', { rid: 10, window: null }]]],
  [`sub.setAsWindowsMenuForNSApp()`, [['plugin:menu|set_as_windows_menu_for_nsapp', { rid: 11 }]]],
  [`sub.setAsHelpMenuForNSApp()`, [['plugin:menu|set_as_help_menu_for_nsapp', { rid: 11 }]]],

  // path
  ...Object.entries(DIRECTORIES).map(([name, directory]) => [
    `path.${name}()`,
    [['plugin:path|resolve_directory', { directory }]]
  ]),
  [`path.resolveResource('data/x.json')`, [['plugin:path|resolve_directory', { directory: 11, path: 'data/x.json' }]]],
  [`path.join('a', 'b', 'c')`, [['plugin:path|join', { paths: ['a', 'b', 'c'] }]]],
  [`path.resolve('a', '..')`, [['plugin:path|resolve', { paths: ['a', '..'] }]]],
  [`path.normalize('a//b')`, [['plugin:path|normalize', { path: 'a//b' }]]],
  [`path.dirname('/a/b')`, [['plugin:path|dirname', { path: '/a/b' }]]],
  [`path.extname('a.txt')`, [['plugin:path|extname', { path: 'a.txt' }]]],
  [`path.basename('/a/b.txt', '.txt')`, [['plugin:path|basename', { path: '/a/b.txt', ext: '.txt' }]]],
  [`path.isAbsolute('/a')`, [['plugin:path|is_absolute', { path: '/a' }]]],

  // tray
  [
    `tray.TrayIcon.new({ id: 't', tooltip: 'tip', menu: m, icon: img, action: () => {} })`,
    [['plugin:tray|new', { options: { id: 't', tooltip: 'tip', menu: [10, 'Menu'], icon: 5 }, handler: CHANNEL }]]
  ],
  [`tray.TrayIcon.getById('t')`, [['plugin:tray|get_by_id', { id: 't' }]]],
  [`tray.TrayIcon.removeById('t')`, [['plugin:tray|remove_by_id', { id: 't' }]]],
  [`t.setIcon(img)`, [['plugin:tray|set_icon', { rid: 16, icon: 5 }]]],
  [`t.setIcon('icon.png')`, [['plugin:tray|set_icon', { rid: 16, icon: 'icon.png' }]]],
  [`t.setMenu(sub)`, [['plugin:tray|set_menu', { rid: 16, menu: [11, 'Submenu'] }]]],
  [`t.setMenu(null)`, [['plugin:tray|set_menu', { rid: 16, menu: null }]]],
  [`t.setTooltip('tip')`, [['plugin:tray|set_tooltip', { rid: 16, tooltip: 'tip' }]]],
  [`t.setTitle('T')`, [['plugin:tray|set_title', { rid: 16, title: 'T' }]]],
  [`t.setVisible(false)`, [['plugin:tray|set_visible', { rid: 16, visible: false }]]],
  [`t.setTempDirPath('/tmp')`, [['plugin:tray|set_temp_dir_path', { rid: 16, path: '/tmp' }]]],
  [`t.setIconAsTemplate(true)`, [['plugin:tray|set_icon_as_template', { rid: 16, asTemplate: true }]]],
  [`t.setMenuOnLeftClick(true)`, [['plugin:tray|set_show_menu_on_left_click', { rid: 16, onLeft: true }]]],
  [`t.setShowMenuOnLeftClick(false)`, [['plugin:tray|set_show_menu_on_left_click', { rid: 16, onLeft: false }]]],
  [`t.close()`, [['plugin:resources|close', { rid: 16 }]]],

  // window: functions
  [`window.getAllWindows()`, [[w('get_all_windows'), {}]]],
  [`window.availableMonitors()`, [[w('available_monitors'), {}]]],
  [`window.currentMonitor()`, [[w('current_monitor'), {}]]],
  [`window.primaryMonitor()`, [[w('primary_monitor'), {}]]],
  [`window.cursorPosition()`, [[w('cursor_position'), {}]]],
  [`window.monitorFromPoint(10.5, -2)`, [[w('monitor_from_point'), { x: 10.5, y: -2 }]]],

  // window: methods
  ...WINDOW_QUERIES.map((name) => [`win.${name}()`, [[w(snake(name)), label]]]),
  ...WINDOW_ACTIONS.map((name) => [`win.${name}()`, [[w(snake(name)), label]]]),
  ...WINDOW_SETTERS.map((name) => [`win.${name}('v')`, [[w(snake(name)), { label: 'main', value: 'v' }]]]),
  [`win.setTitle('Hello')`, [[w('set_title'), { label: 'main', value: 'Hello' }]]],
  [`win.requestUserAttention(window.UserAttentionType.Critical)`, [[w('request_user_attention'), { label: 'main', value: { type: 'Critical' } }]]],
  [`win.requestUserAttention(2)`, [[w('request_user_attention'), { label: 'main', value: { type: 'Informational' } }]]],
  [`win.requestUserAttention()`, [[w('request_user_attention'), { label: 'main', value: null }]]],
  [`win.clearEffects()`, [[w('set_effects'), { label: 'main', value: null }]]],
  [`win.setSize(new dpi.LogicalSize(800, 600))`, [[w('set_size'), { label: 'main', value: { Logical: { width: 800, height: 600 } } }]]],
  [`win.setSize(new dpi.Size(new dpi.PhysicalSize(8, 6)))`, [[w('set_size'), { label: 'main', value: { Physical: { width: 8, height: 6 } } }]]],
  [`win.setMinSize({ Physical: { width: 1, height: 2 } })`, [[w('set_min_size'), { label: 'main', value: { Physical: { width: 1, height: 2 } } }]]],
  [`win.setMinSize()`, [[w('set_min_size'), { label: 'main', value: null }]]],
  [`win.setMaxSize(new dpi.LogicalSize(3, 4))`, [[w('set_max_size'), { label: 'main', value: { Logical: { width: 3, height: 4 } } }]]],
  [`win.setMaxSize(null)`, [[w('set_max_size'), { label: 'main', value: null }]]],
  [
    `win.setSizeConstraints({ minWidth: 100, maxHeight: 900 })`,
    [[w('set_size_constraints'), { label: 'main', value: { minWidth: { Logical: 100 }, minHeight: null, maxWidth: null, maxHeight: { Logical: 900 } } }]]
  ],
  [`win.setPosition(new dpi.PhysicalPosition(-5, 6))`, [[w('set_position'), { label: 'main', value: { Physical: { x: -5, y: 6 } } }]]],
  [`win.setCursorPosition(new dpi.LogicalPosition(1, 2))`, [[w('set_cursor_position'), { label: 'main', value: { Logical: { x: 1, y: 2 } } }]]],
  [`win.setIcon(img)`, [[w('set_icon'), { label: 'main', value: 5 }]]],
  [`win.setIcon('icon.png')`, [[w('set_icon'), { label: 'main', value: 'icon.png' }]]],
  [`win.setOverlayIcon()`, [[w('set_overlay_icon'), { label: 'main', value: null }]]],
  [`win.setBackgroundColor([1, 2, 3])`, [[w('set_background_color'), { color: [1, 2, 3] }]]],
  [`win.listen('ev', () => {})`, [['plugin:event|listen', { event: 'ev', target: { kind: 'Window', label: 'main' }, handler: ID }]]],
  [`win.once('ev', () => {})`, [['plugin:event|listen', { event: 'ev', target: { kind: 'Window', label: 'main' }, handler: ID }]]],
  [`win.emit('ev', 1)`, [['plugin:event|emit', { event: 'ev', payload: 1 }]]],
  [`win.emitTo('x', 'ev', 1)`, [['plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'x' }, event: 'ev', payload: 1 }]]],
  [`win.emit('velto://created')`, []],
  [`win.emitTo('x', 'velto://error', 'e')`, []],
  [
    `new window.Window('other', { title: 'T', parent: win })`,
    [[w('create'), { options: { title: 'T', parent: 'main', label: 'other' } }]]
  ],
  [`new window.Window('other', { skip: true })`, []],

  // webview
  [`webview.getAllWebviews()`, [['plugin:webview|get_all_webviews', {}]]],
  [`view.position()`, [['plugin:webview|webview_position', label]]],
  [`view.size()`, [['plugin:webview|webview_size', label]]],
  [`view.close()`, [['plugin:webview|webview_close', label]]],
  [`view.hide()`, [['plugin:webview|webview_hide', label]]],
  [`view.show()`, [['plugin:webview|webview_show', label]]],
  [`view.setFocus()`, [['plugin:webview|set_webview_focus', label]]],
  [`view.setSize(new dpi.PhysicalSize(1, 2))`, [['plugin:webview|set_webview_size', { label: 'main', value: { Physical: { width: 1, height: 2 } } }]]],
  [`view.setPosition(new dpi.LogicalPosition(1, 2))`, [['plugin:webview|set_webview_position', { label: 'main', value: { Logical: { x: 1, y: 2 } } }]]],
  [`view.setAutoResize(true)`, [['plugin:webview|set_webview_auto_resize', { label: 'main', value: true }]]],
  [`view.setZoom(1.5)`, [['plugin:webview|set_webview_zoom', { label: 'main', value: 1.5 }]]],
  [`view.reparent('other')`, [['plugin:webview|reparent', { label: 'main', window: 'other' }]]],
  [`view.reparent(win)`, [['plugin:webview|reparent', { label: 'main', window: 'main' }]]],
  [`view.clearAllBrowsingData()`, [['plugin:webview|clear_all_browsing_data', {}]]],
  [`view.setBackgroundColor('#fff')`, [['plugin:webview|set_webview_background_color', { color: '#fff' }]]],
  [`view.listen('ev', () => {})`, [['plugin:event|listen', { event: 'ev', target: { kind: 'Webview', label: 'main' }, handler: ID }]]],
  [
    `new webview.Webview(win, 'v2', { url: 'https://a/' })`,
    [['plugin:webview|create_webview', { windowLabel: 'main', options: { url: 'https://a/', label: 'v2' } }]]
  ],

  // webviewWindow
  [`webviewWindow.getAllWebviewWindows()`, [[w('get_all_windows'), {}]]],
  [
    `new webviewWindow.WebviewWindow('ww', { url: 'https://a/', parent: 'main' })`,
    [['plugin:webview|create_webview_window', { options: { url: 'https://a/', parent: 'main', label: 'ww' } }]]
  ],
  [
    `both.setBackgroundColor('#000')`,
    [
      [w('set_background_color'), { color: '#000' }],
      ['plugin:webview|set_webview_background_color', { color: '#000' }]
    ]
  ],
  [`both.listen('ev', () => {})`, [['plugin:event|listen', { event: 'ev', target: { kind: 'WebviewWindow', label: 'main' }, handler: ID }]]],
  [`both.once('ev', () => {})`, [['plugin:event|listen', { event: 'ev', target: { kind: 'WebviewWindow', label: 'main' }, handler: ID }]]],
  [`both.setTitle('x')`, [[w('set_title'), { label: 'main', value: 'x' }]]],
  [`both.close()`, [[w('close'), label]]],
  [`both.setSize(new dpi.LogicalSize(1, 1))`, [[w('set_size'), { label: 'main', value: { Logical: { width: 1, height: 1 } } }]]],
  [`both.innerSize()`, [[w('inner_size'), label]]],
  [`both.position()`, [['plugin:webview|webview_position', label]]],
  [`both.setZoom(2)`, [['plugin:webview|set_webview_zoom', { label: 'main', value: 2 }]]],

  // opener
  [`opener.openUrl('https://a/b?c', 'firefox')`, [['plugin:opener|open_url', { url: 'https://a/b?c', with: 'firefox' }]]],
  [`opener.openUrl('mailto:x')`, [['plugin:opener|open_url', { url: 'mailto:x' }]]],
  [`opener.openPath('/tmp/a')`, [['plugin:opener|open_path', { path: '/tmp/a' }]]],
  [`opener.revealItemInDir('/tmp/a')`, [['plugin:opener|reveal_item_in_dir', { paths: ['/tmp/a'] }]]],
  [`opener.revealItemInDir(['/a', '/b'])`, [['plugin:opener|reveal_item_in_dir', { paths: ['/a', '/b'] }]]],

  // shell
  [`shell.open('https://a/', 'chrome')`, [['plugin:shell|open', { path: 'https://a/', with: 'chrome' }]]],
  [`shell.Command.create('ls', '-l', { cwd: '/' }).execute()`, [['plugin:shell|execute', { program: 'ls', args: ['-l'], options: { cwd: '/' } }]]],
  [`shell.Command.create('ls').execute()`, [['plugin:shell|execute', { program: 'ls', args: [], options: {} }]]],
  [`shell.Command.sidecar('bin/tool', ['a', 'b']).execute()`, [['plugin:shell|execute', { program: 'bin/tool', args: ['a', 'b'], options: { sidecar: true } }]]],
  [
    `shell.Command.create('cat', [], { env: { A: '1' } }).spawn()`,
    [['plugin:shell|spawn', { program: 'cat', args: [], options: { env: { A: '1' } }, onEvent: CHANNEL }]]
  ],
  [`child.write('input')`, [['plugin:shell|stdin_write', { pid: 42, buffer: 'input' }]]],
  [`child.write(new Uint8Array([1, 2]))`, [['plugin:shell|stdin_write', { pid: 42, buffer: [1, 2] }]]],
  [`child.kill()`, [['plugin:shell|kill', { cmd: 'killChild', pid: 42 }]]]
]

const REPLIES = {
  'plugin:menu|new': [7, 'made'],
  'plugin:menu|create_default': [7, 'default'],
  'plugin:menu|items': [],
  'plugin:tray|new': [3, 't'],
  'plugin:image|new': 5,
  'plugin:image|from_bytes': 5,
  'plugin:image|from_path': 5,
  'plugin:image|rgba': [],
  'plugin:event|listen': 0,
  'plugin:shell|spawn': 42,
  'plugin:window|get_all_windows': ['main'],
  'plugin:webview|get_all_webviews': [{ windowLabel: 'main', label: 'main' }],
  'plugin:window|available_monitors': [],
  'plugin:window|inner_size': { width: 1, height: 1 },
  'plugin:window|outer_size': { width: 1, height: 1 },
  'plugin:window|inner_position': { x: 0, y: 0 },
  'plugin:window|outer_position': { x: 0, y: 0 },
  'plugin:window|cursor_position': { x: 0, y: 0 },
  'plugin:webview|webview_position': { x: 0, y: 0 },
  'plugin:webview|webview_size': { width: 1, height: 1 }
}

// The objects that the method rows act on.
const FIXTURE = `
  const { app, core, dpi, event, image, menu, path, tray, webview, webviewWindow, opener, shell } = __VELTO__
  const window = __VELTO__.window
  const img = new image.Image(5)
  const m = new menu.Menu(10, 'm')
  const sub = new menu.Submenu(11, 's')
  const mi = new menu.MenuItem(12, 'i')
  const ci = new menu.CheckMenuItem(13, 'c')
  const ii = new menu.IconMenuItem(14, 'ic')
  const pi = new menu.PredefinedMenuItem(15, 'p')
  const t = new tray.TrayIcon(16, 't')
  const child = new shell.Child(42)
  const win = window.getCurrentWindow()
  const view = webview.getCurrentWebview()
  const both = webviewWindow.getCurrentWebviewWindow()
`

test('every member sends its command key and argument object', async () => {
  const page = await recordingPage(REPLIES)
  const keys = new Set()
  for (const [expression, expected] of TABLE) {
    page.run('calls.length = 0')
    await page.run(`(async () => { ${FIXTURE}; return ${expression} })()`)
    await settle()
    const actual = page.value('calls.map((c) => [c.cmd, c.wire])')
    assert.deepEqual(actual, resolve(expected, actual), expression)
    for (const [cmd] of actual) keys.add(cmd)
  }
  // The core API's wrappers name 154 distinct keys; the rows add their own
  // (greet and the made-up plugin "camera") and the opener and shell scripts'.
  const coreKeys = [...keys].filter(
    (k) => !/^(greet$|plugin:camera\||plugin:opener\||plugin:shell\|)/.test(k)
  )
  assert.equal(coreKeys.length, 154, 'distinct command keys of the core API')
})

test('sep and delimiter answer from the bridge without a call', async () => {
  const page = await recordingPage()
  assert.equal(page.run('__VELTO__.path.sep()'), '/')
  assert.equal(page.run('__VELTO__.path.delimiter()'), ':')
  page.run(`__VELTO_INTERNALS__.plugins.path = { sep: '\\\\', delimiter: ';' }`)
  assert.equal(page.run('__VELTO__.path.sep()'), '\\')
  assert.equal(page.run('__VELTO__.path.delimiter()'), ';')
  assert.equal(page.run('calls.length'), 0)
})

test('the current window and web view come from the metadata without a call', async () => {
  const page = await recordingPage()
  page.run(`__VELTO__.mocks.mockWindows('second')`)
  assert.deepEqual(
    page.value(`[
      __VELTO__.window.getCurrentWindow().label,
      __VELTO__.webview.getCurrentWebview().label,
      __VELTO__.webview.getCurrentWebview().window.label,
      __VELTO__.webviewWindow.getCurrentWebviewWindow().label]`),
    ['second', 'second', 'second', 'second']
  )
  assert.equal(page.run('calls.length'), 0)
})

test('replies are wrapped in the API classes', async () => {
  const monitor = {
    name: 'HDMI-1',
    size: { width: 1920, height: 1080 },
    position: { x: -1920, y: 0 },
    workArea: { position: { x: -1920, y: 30 }, size: { width: 1920, height: 1050 } },
    scaleFactor: 1.5
  }
  const page = await recordingPage({
    ...REPLIES,
    'plugin:window|available_monitors': [monitor],
    'plugin:window|current_monitor': null,
    'plugin:window|inner_size': { width: 1050, height: 680 },
    'plugin:window|cursor_position': { x: 1.5, y: -2 },
    'plugin:app|default_window_icon': 0,
    'plugin:image|rgba': [1, 2, 255],
    'plugin:menu|items': [[20, 'a', 'Check'], [21, 'b', 'Submenu'], [22, 'c', 'Predefined'], [23, 'd', 'Icon'], [24, 'e', 'MenuItem']],
    'plugin:menu|get': null,
    'plugin:menu|set_as_window_menu': [30, 'old'],
    'plugin:tray|get_by_id': null,
    'plugin:webview|get_all_webviews': [{ windowLabel: 'w1', label: 'v1' }]
  })
  const result = await page.run(`(async () => {
    const V = __VELTO__
    const [m] = await V.window.availableMonitors()
    const size = await V.window.getCurrentWindow().innerSize()
    const cursor = await V.window.cursorPosition()
    const icon = await V.app.defaultWindowIcon()
    const bytes = await icon.rgba()
    const items = await new V.menu.Menu(1, 'm').items()
    const views = await V.webview.getAllWebviews()
    const replaced = await new V.menu.Menu(1, 'm').setAsWindowMenu('main')
    return {
      monitor: [m.size instanceof V.dpi.PhysicalSize, m.position instanceof V.dpi.PhysicalPosition,
        m.workArea.size instanceof V.dpi.PhysicalSize, m.position.x, m.name, m.scaleFactor],
      noMonitor: await V.window.currentMonitor(),
      size: [size instanceof V.window.PhysicalSize, size.type, size.width, size.height],
      cursor: [cursor.type, cursor.x, cursor.y],
      icon: [icon instanceof V.image.Image, icon.rid],
      bytes: [bytes instanceof Uint8Array, Array.from(bytes)],
      items: items.map((i) => [i.constructor.name, i.rid, i.id, i.kind]),
      missing: await new V.menu.Menu(1, 'm').get('zz'),
      views: views.map((v) => [v.label, v.window.label]),
      replaced: [replaced instanceof V.menu.Menu, replaced.rid, replaced.id],
      tray: await V.tray.TrayIcon.getById('none')
    }
  })()`)
  assert.deepEqual(structuredClone(result), {
    monitor: [true, true, true, -1920, 'HDMI-1', 1.5],
    noMonitor: null,
    size: [true, 'Physical', 1050, 680],
    cursor: ['Physical', 1.5, -2],
    icon: [true, 0],
    bytes: [true, [1, 2, 255]],
    items: [
      ['CheckMenuItem', 20, 'a', 'Check'],
      ['Submenu', 21, 'b', 'Submenu'],
      ['PredefinedMenuItem', 22, 'c', 'Predefined'],
      ['IconMenuItem', 23, 'd', 'Icon'],
      ['MenuItem', 24, 'e', 'MenuItem']
    ],
    missing: null,
    views: [['v1', 'w1']],
    replaced: [true, 30, 'old'],
    tray: null
  })
})

test('through the real bridge the arguments reach the protocol in their wire form', async () => {
  const page = await apiBridgePage()
  page.run(`__VELTO__.window.getCurrentWindow().setSize(new __VELTO__.dpi.LogicalSize(640, 480))`)
  page.run(`__VELTO__.opener.openUrl('https://a/')`)
  // The fake host answers null, which the class cannot build an item from.
  page.run(`__VELTO__.menu.MenuItem.new({ text: 'A', action: () => {} }).catch(() => {})`)
  await settle()
  const sent = page.requests.map((r) => [decodeURIComponent(r.url), JSON.parse(r.body)])
  assert.equal(sent.length, 3)
  assert.deepEqual(sent[0], [
    'ipc://localhost/plugin:window|set_size',
    { label: 'main', value: { Logical: { width: 640, height: 480 } } }
  ])
  assert.deepEqual(sent[1], ['ipc://localhost/plugin:opener|open_url', { url: 'https://a/' }])
  assert.equal(sent[2][0], 'ipc://localhost/plugin:menu|new')
  const handler = sent[2][1].handler
  assert.match(handler, /^__CHANNEL__:\d+$/)
  const id = Number(handler.slice('__CHANNEL__:'.length))
  assert.equal(page.run(`__VELTO_INTERNALS__.callbacks.has(${id})`), true, 'channel registered')
})
