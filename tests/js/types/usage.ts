// A web app's use of the page API, checked against the declarations with
// `tsc --noEmit`. Lines marked @ts-expect-error must fail to type-check: they
// show that the declarations refuse wrong uses instead of accepting anything.
export {}
import V = __VELTO__

const velto = window.__VELTO__
const { app, core, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow } = velto
const win = velto.window

async function main(): Promise<void> {
  // core
  const answer: string = await core.invoke<string>('greet', { name: 'World' })
  const isVelto: boolean = core.isVelto()
  const channel = new core.Channel<string>((message) => message.toUpperCase())
  channel.onmessage = (message: string) => void message
  const reference: string = channel.toJSON()
  const listener: V.core.PluginListener = await core.addPluginListener('app', 'back-button', () => {})
  await listener.unregister()
  const callbackId: number = core.transformCallback(() => {}, true)
  const src: string = core.convertFileSrc('/tmp/a b', 'ipc')
  const key: '__VELTO_TO_IPC_KEY__' = core.SERIALIZE_TO_IPC_FN

  // app
  const name: string = await app.getName()
  const bundle: 'nsis' | 'msi' | 'deb' | 'rpm' | 'appimage' | 'app' = await app.getBundleType()
  const icon: V.image.Image | null = await app.defaultWindowIcon()
  await app.setTheme('dark')

  // dpi
  const logical = new dpi.LogicalSize(400, 300)
  const physical: V.dpi.PhysicalSize = logical.toPhysical(2)
  const tagged = new dpi.PhysicalPosition({ Physical: { x: 1, y: 2 } })
  const size = new dpi.Size(physical)
  const wire: V.dpi.TaggedSize = size.toJSON()

  // event
  const unlisten: V.event.UnlistenFn = await event.listen<string>('heartbeat', (e) => {
    const payload: string = e.payload
    const id: number = e.id
    void payload
    void id
  })
  await unlisten()
  await event.once('velto://resize', () => {}, { target: 'main' })
  await event.emitTo({ kind: 'Window', label: 'main' }, 'hello', { a: 1 })
  const resized: 'velto://resize' = event.VeltoEvent.WINDOW_RESIZED

  // image
  const picture = await image.Image.new(new Uint8Array(16), 2, 2)
  const rgba: Uint8Array = await picture.rgba()
  const rid: number = picture.rid
  await picture.close()

  // menu
  const item = await menu.MenuItem.new({ text: 'Open', id: 'open', action: (id: string) => void id })
  const check = await menu.CheckMenuItem.new({ text: 'Check', checked: true })
  const separator = await menu.PredefinedMenuItem.new({ item: 'Separator' })
  const sub = await menu.Submenu.new({ text: 'File', items: [item, { text: 'Nested' }] })
  const bar = await menu.Menu.new({ items: [sub, check, separator] })
  await bar.append({ text: 'Later', action: () => {} })
  const items: V.menu.Item[] = await bar.items()
  await bar.popup(new dpi.LogicalPosition(10, 10), win.getCurrentWindow())
  const previous: V.menu.Menu | null = await bar.setAsWindowMenu('main')
  const checked: boolean = await check.isChecked()
  const folder: 'Folder' = menu.NativeIcon.Folder

  // path
  const sep: string = path.sep()
  const home: string = await path.homeDir()
  const joined: string = await path.join('a', 'b', 'c')
  const resource: number = path.BaseDirectory.Resource

  // tray
  const trayIcon = await tray.TrayIcon.new({ tooltip: 'NORVE', menu: bar, action: (e) => void e.rect })
  await trayIcon.setMenu(null)

  // window
  const current: V.window.Window = win.getCurrentWindow()
  const label: string = current.label
  const inner: V.dpi.PhysicalSize = await current.innerSize()
  const maximised: boolean = await current.isMaximized()
  await current.setSize(new dpi.LogicalSize(800, 600))
  await current.setPosition({ Physical: { x: 0, y: 0 } })
  await current.requestUserAttention(win.UserAttentionType.Critical)
  await current.setProgressBar({ status: win.ProgressBarStatus.Paused, progress: 50 })
  const stop = await current.onCloseRequested(async (e) => e.preventDefault())
  await stop()
  await current.onDragDropEvent((e) => {
    if (e.payload.type === 'drop') void e.payload.paths
  })
  const monitors: V.window.Monitor[] = await win.availableMonitors()
  const all: V.window.Window[] = await win.getAllWindows()

  // webview and webviewWindow
  const view: V.webview.Webview = webview.getCurrentWebview()
  const where: V.dpi.PhysicalPosition = await view.position()
  const both = webviewWindow.getCurrentWebviewWindow()
  const title: string = await both.title()
  const viewSize: V.dpi.PhysicalSize = await both.size()

  // mocks
  mocks.mockIPC((cmd, args) => (cmd === 'plugin:app|name' ? 'mocked' : args), { shouldMockEvents: true })
  mocks.clearMocks()

  // opener and shell
  await velto.opener.openUrl('https://example.com/')
  await velto.opener.revealItemInDir(['/tmp/a', '/tmp/b'])
  await velto.shell.open('https://example.com/')
  const command = velto.shell.Command.create('ls', ['-l'])
  command.stdout.on('data', (line: string) => void line)
  command.on('close', ({ code }) => void code)
  const child: V.shell.Child = await command.spawn()
  await child.kill()

  // The global itself.
  const same: typeof __VELTO__ = __VELTO_IIFE__
  const flag: boolean | undefined = window.isVelto

  // @ts-expect-error setTitle takes a string
  await current.setTitle(42)
  // @ts-expect-error a Size needs a unit
  new dpi.Size({ width: 1, height: 2 })
  // @ts-expect-error menu item options need a text
  await menu.MenuItem.new({ id: 'x' })
  // @ts-expect-error sep() answers without a promise
  path.sep().then(() => {})
  // @ts-expect-error no such namespace
  velto.clipboard

  void [answer, isVelto, reference, callbackId, src, key, name, bundle, icon, wire, tagged]
  void [resized, rgba, rid, items, previous, checked, folder, sep, home, joined, resource]
  void [label, inner, maximised, monitors, all, where, title, viewSize, same, flag]
}

void main
