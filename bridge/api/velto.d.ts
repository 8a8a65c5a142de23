// Type declarations of the NORVE global page API, `window.__VELTO__`.
//
// Drop this file into a web app that runs inside NORVE (or list it under
// "files"/"include" of its tsconfig): it declares the global `__VELTO__`
// and `window.__VELTO__` with its namespaces, including `opener` and `shell`.
// Every command-calling member returns a promise of the command's reply;
// whether the host honours a call is decided by its permission table.

declare namespace __VELTO__ {
  namespace core {
    /** Name of the member through which objects choose their wire form. */
    const SERIALIZE_TO_IPC_FN: '__VELTO_TO_IPC_KEY__'

    interface InvokeOptions {
      /** Extra request headers of the call. */
      headers?: Record<string, string> | Headers
    }
    type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array

    function invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>
    function transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number
    function convertFileSrc(filePath: string, protocol?: string): string
    function isVelto(): boolean

    /** An ordered stream of messages from a command to this page. */
    class Channel<T = unknown> {
      /** The callback id under which the host delivers the messages. */
      readonly id: number
      constructor(onmessage?: (message: T) => void)
      onmessage: (message: T) => void
      cleanupCallback(): void
      __VELTO_TO_IPC_KEY__(): string
      toJSON(): string
    }

    /** A host object held by its handle id. */
    class Resource {
      constructor(rid: number)
      get rid(): number
      close(): Promise<void>
    }

    class PluginListener {
      plugin: string
      event: string
      channelId: number
      constructor(plugin: string, event: string, channelId: number)
      unregister(): Promise<void>
    }

    function addPluginListener<T>(
      plugin: string,
      event: string,
      callback: (payload: T) => void
    ): Promise<PluginListener>
    function checkPermissions<T>(plugin: string): Promise<T>
    function requestPermissions<T>(plugin: string): Promise<T>
  }

  namespace dpi {
    type SizeLike = { width: number; height: number }
    type PositionLike = { x: number; y: number }

    class LogicalSize {
      readonly type: 'Logical'
      width: number
      height: number
      constructor(width: number, height: number)
      constructor(size: SizeLike | { Logical: SizeLike })
      toPhysical(scaleFactor: number): PhysicalSize
      __VELTO_TO_IPC_KEY__(): SizeLike
      toJSON(): SizeLike
    }

    class PhysicalSize {
      readonly type: 'Physical'
      width: number
      height: number
      constructor(width: number, height: number)
      constructor(size: SizeLike | { Physical: SizeLike })
      toLogical(scaleFactor: number): LogicalSize
      __VELTO_TO_IPC_KEY__(): SizeLike
      toJSON(): SizeLike
    }

    class LogicalPosition {
      readonly type: 'Logical'
      x: number
      y: number
      constructor(x: number, y: number)
      constructor(position: PositionLike | { Logical: PositionLike })
      toPhysical(scaleFactor: number): PhysicalPosition
      __VELTO_TO_IPC_KEY__(): PositionLike
      toJSON(): PositionLike
    }

    class PhysicalPosition {
      readonly type: 'Physical'
      x: number
      y: number
      constructor(x: number, y: number)
      constructor(position: PositionLike | { Physical: PositionLike })
      toLogical(scaleFactor: number): LogicalPosition
      __VELTO_TO_IPC_KEY__(): PositionLike
      toJSON(): PositionLike
    }

    type TaggedSize = { Logical: SizeLike } | { Physical: SizeLike }
    type TaggedPosition = { Logical: PositionLike } | { Physical: PositionLike }

    /** A size of either unit; travels tagged with its unit. */
    class Size {
      size: LogicalSize | PhysicalSize
      constructor(size: LogicalSize | PhysicalSize | Size | TaggedSize)
      toLogical(scaleFactor: number): LogicalSize
      toPhysical(scaleFactor: number): PhysicalSize
      __VELTO_TO_IPC_KEY__(): TaggedSize
      toJSON(): TaggedSize
    }

    /** A position of either unit; travels tagged with its unit. */
    class Position {
      position: LogicalPosition | PhysicalPosition
      constructor(position: LogicalPosition | PhysicalPosition | Position | TaggedPosition)
      toLogical(scaleFactor: number): LogicalPosition
      toPhysical(scaleFactor: number): PhysicalPosition
      __VELTO_TO_IPC_KEY__(): TaggedPosition
      toJSON(): TaggedPosition
    }
  }

  namespace event {
    type EventName = string
    type EventTarget =
      | { kind: 'Any' }
      | { kind: 'AnyLabel'; label: string }
      | { kind: 'App' }
      | { kind: 'Window'; label: string }
      | { kind: 'Webview'; label: string }
      | { kind: 'WebviewWindow'; label: string }

    /** What a handler receives: the name, the payload and the listener id. */
    interface Event<T> {
      event: EventName
      id: number
      payload: T
    }
    type EventCallback<T> = (event: Event<T>) => void
    type UnlistenFn = () => void | Promise<void>
    interface Options {
      /** A label (any receiver with it) or an address. */
      target?: string | EventTarget
    }

    const VeltoEvent: {
      readonly WINDOW_RESIZED: 'velto://resize'
      readonly WINDOW_MOVED: 'velto://move'
      readonly WINDOW_CLOSE_REQUESTED: 'velto://close-requested'
      readonly WINDOW_DESTROYED: 'velto://destroyed'
      readonly WINDOW_FOCUS: 'velto://focus'
      readonly WINDOW_BLUR: 'velto://blur'
      readonly WINDOW_SCALE_FACTOR_CHANGED: 'velto://scale-change'
      readonly WINDOW_THEME_CHANGED: 'velto://theme-changed'
      readonly WINDOW_CREATED: 'velto://window-created'
      readonly WEBVIEW_CREATED: 'velto://webview-created'
      readonly DRAG_ENTER: 'velto://drag-enter'
      readonly DRAG_OVER: 'velto://drag-over'
      readonly DRAG_DROP: 'velto://drag-drop'
      readonly DRAG_LEAVE: 'velto://drag-leave'
    }

    function listen<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>
    function once<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>
    function emit<T>(event: string, payload?: T): Promise<void>
    function emitTo<T>(target: string | EventTarget, event: string, payload?: T): Promise<void>
  }

  namespace image {
    type ImageArg = string | Image | Uint8Array | ArrayBuffer | number[] | null | undefined

    class Image extends core.Resource {
      constructor(rid: number)
      static new(rgba: number[] | Uint8Array | ArrayBuffer, width: number, height: number): Promise<Image>
      static fromBytes(bytes: number[] | Uint8Array | ArrayBuffer): Promise<Image>
      static fromPath(path: string): Promise<Image>
      rgba(): Promise<Uint8Array>
      size(): Promise<{ width: number; height: number }>
    }

    function transformImage<T>(image: string | Image | T | null | undefined): string | number | T | null
  }

  namespace app {
    const BundleType: {
      readonly Nsis: 'nsis'
      readonly Msi: 'msi'
      readonly Deb: 'deb'
      readonly Rpm: 'rpm'
      readonly AppImage: 'appimage'
      readonly App: 'app'
    }
    type BundleType = (typeof BundleType)[keyof typeof BundleType]

    function getName(): Promise<string>
    function getVersion(): Promise<string>
    function getIdentifier(): Promise<string>
    function getVeltoVersion(): Promise<string>
    function getBundleType(): Promise<BundleType>
    function defaultWindowIcon(): Promise<image.Image | null>
    function fetchDataStoreIdentifiers(): Promise<number[][]>
    function removeDataStore(uuid: number[]): Promise<void>
    function show(): Promise<void>
    function hide(): Promise<void>
    function setTheme(theme?: 'light' | 'dark' | null): Promise<void>
    function setDockVisibility(visible: boolean): Promise<void>
    function onBackButtonPress(handler: (payload: { canGoBack: boolean }) => void): Promise<core.PluginListener>
  }

  namespace path {
    enum BaseDirectory {
      Audio = 1,
      Cache = 2,
      Config = 3,
      Data = 4,
      LocalData = 5,
      Document = 6,
      Download = 7,
      Picture = 8,
      Public = 9,
      Video = 10,
      Resource = 11,
      Temp = 12,
      AppConfig = 13,
      AppData = 14,
      AppLocalData = 15,
      AppCache = 16,
      AppLog = 17,
      Desktop = 18,
      Executable = 19,
      Font = 20,
      Home = 21,
      Runtime = 22,
      Template = 23
    }

    function appCacheDir(): Promise<string>
    function appConfigDir(): Promise<string>
    function appDataDir(): Promise<string>
    function appLocalDataDir(): Promise<string>
    function appLogDir(): Promise<string>
    function audioDir(): Promise<string>
    function cacheDir(): Promise<string>
    function configDir(): Promise<string>
    function dataDir(): Promise<string>
    function desktopDir(): Promise<string>
    function documentDir(): Promise<string>
    function downloadDir(): Promise<string>
    function executableDir(): Promise<string>
    function fontDir(): Promise<string>
    function homeDir(): Promise<string>
    function localDataDir(): Promise<string>
    function pictureDir(): Promise<string>
    function publicDir(): Promise<string>
    function resourceDir(): Promise<string>
    function runtimeDir(): Promise<string>
    function tempDir(): Promise<string>
    function templateDir(): Promise<string>
    function videoDir(): Promise<string>
    function resolveResource(resourcePath: string): Promise<string>
    function join(...paths: string[]): Promise<string>
    function resolve(...paths: string[]): Promise<string>
    function normalize(path: string): Promise<string>
    function dirname(path: string): Promise<string>
    function extname(path: string): Promise<string>
    function basename(path: string, ext?: string): Promise<string>
    function isAbsolute(path: string): Promise<boolean>
    /** The host's path separator, without a call. */
    function sep(): string
    /** The host's path-list delimiter, without a call. */
    function delimiter(): string
  }

  namespace menu {
    type ItemKind = 'MenuItem' | 'Predefined' | 'Check' | 'Icon' | 'Submenu' | 'Menu'
    type NativeIcon =
      | 'Add' | 'Advanced' | 'Bluetooth' | 'Bookmarks' | 'Caution' | 'ColorPanel' | 'ColumnView'
      | 'Computer' | 'EnterFullScreen' | 'Everyone' | 'ExitFullScreen' | 'FlowView' | 'Folder'
      | 'FolderBurnable' | 'FolderSmart' | 'FollowLinkFreestanding' | 'FontPanel' | 'GoLeft'
      | 'GoRight' | 'Home' | 'IChatTheater' | 'IconView' | 'Info' | 'InvalidDataFreestanding'
      | 'LeftFacingTriangle' | 'ListView' | 'LockLocked' | 'LockUnlocked' | 'MenuMixedState'
      | 'MenuOnState' | 'MobileMe' | 'MultipleDocuments' | 'Network' | 'Path'
      | 'PreferencesGeneral' | 'QuickLook' | 'RefreshFreestanding' | 'Refresh' | 'Remove'
      | 'RevealFreestanding' | 'RightFacingTriangle' | 'Share' | 'Slideshow' | 'SmartBadge'
      | 'StatusAvailable' | 'StatusNone' | 'StatusPartiallyAvailable' | 'StatusUnavailable'
      | 'StopProgressFreestanding' | 'StopProgress' | 'TrashEmpty' | 'TrashFull' | 'User'
      | 'UserAccounts' | 'UserGroup' | 'UserGuest'
    const NativeIcon: { readonly [K in NativeIcon]: K }

    type Icon = NativeIcon | image.ImageArg
    type PredefinedItem =
      | 'Separator' | 'Copy' | 'Cut' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Minimize'
      | 'Maximize' | 'Fullscreen' | 'Hide' | 'HideOthers' | 'ShowAll' | 'CloseWindow' | 'Quit'
      | 'Services'
      | { About: AboutMetadata | null }
    interface AboutMetadata {
      name?: string
      version?: string
      shortVersion?: string
      authors?: string[]
      comments?: string
      copyright?: string
      license?: string
      website?: string
      websiteLabel?: string
      credits?: string
      icon?: image.ImageArg
    }

    interface MenuItemOptions {
      id?: string
      text: string
      enabled?: boolean
      accelerator?: string
      action?: (id: string) => void
    }
    interface CheckMenuItemOptions extends MenuItemOptions {
      checked?: boolean
    }
    interface IconMenuItemOptions extends MenuItemOptions {
      icon?: Icon
    }
    interface PredefinedMenuItemOptions {
      item: PredefinedItem
      text?: string
    }
    type ItemOptions =
      | MenuItemOptions
      | CheckMenuItemOptions
      | IconMenuItemOptions
      | PredefinedMenuItemOptions
      | SubmenuOptions
    type Item = MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem | Submenu
    interface SubmenuOptions {
      id?: string
      text: string
      enabled?: boolean
      icon?: Icon
      items?: Array<Item | ItemOptions>
    }
    interface MenuOptions {
      id?: string
      items?: Array<Item | ItemOptions>
    }
    type PopupPosition = dpi.LogicalPosition | dpi.PhysicalPosition | dpi.Position | dpi.TaggedPosition
    type WindowRef = string | { label: string } | null

    abstract class MenuItemBase extends core.Resource {
      get id(): string
      get kind(): ItemKind
    }

    class MenuItem extends MenuItemBase {
      static new(options: MenuItemOptions): Promise<MenuItem>
      text(): Promise<string>
      setText(text: string): Promise<void>
      isEnabled(): Promise<boolean>
      setEnabled(enabled: boolean): Promise<void>
      setAccelerator(accelerator: string | null): Promise<void>
    }

    class CheckMenuItem extends MenuItemBase {
      static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>
      text(): Promise<string>
      setText(text: string): Promise<void>
      isEnabled(): Promise<boolean>
      setEnabled(enabled: boolean): Promise<void>
      setAccelerator(accelerator: string | null): Promise<void>
      isChecked(): Promise<boolean>
      setChecked(checked: boolean): Promise<void>
    }

    class IconMenuItem extends MenuItemBase {
      static new(options: IconMenuItemOptions): Promise<IconMenuItem>
      text(): Promise<string>
      setText(text: string): Promise<void>
      isEnabled(): Promise<boolean>
      setEnabled(enabled: boolean): Promise<void>
      setAccelerator(accelerator: string | null): Promise<void>
      setIcon(icon: Icon | null): Promise<void>
    }

    class PredefinedMenuItem extends MenuItemBase {
      static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>
      text(): Promise<string>
      setText(text: string): Promise<void>
    }

    interface Container {
      append(items: Item | ItemOptions | Array<Item | ItemOptions>): Promise<void>
      prepend(items: Item | ItemOptions | Array<Item | ItemOptions>): Promise<void>
      insert(items: Item | ItemOptions | Array<Item | ItemOptions>, position: number): Promise<void>
      remove(item: Item): Promise<void>
      removeAt(position: number): Promise<Item | null>
      items(): Promise<Item[]>
      get(id: string): Promise<Item | null>
      popup(at?: PopupPosition | null, window?: WindowRef): Promise<void>
    }

    class Submenu extends MenuItemBase {
      static new(options: SubmenuOptions): Promise<Submenu>
      text(): Promise<string>
      setText(text: string): Promise<void>
      isEnabled(): Promise<boolean>
      setEnabled(enabled: boolean): Promise<void>
      setIcon(icon: Icon | null): Promise<void>
      setAsWindowsMenuForNSApp(): Promise<void>
      setAsHelpMenuForNSApp(): Promise<void>
    }
    interface Submenu extends Container {}

    class Menu extends MenuItemBase {
      static new(options?: MenuOptions): Promise<Menu>
      static default(): Promise<Menu>
      setAsAppMenu(): Promise<Menu | null>
      setAsWindowMenu(window?: WindowRef): Promise<Menu | null>
    }
    interface Menu extends Container {}

    /** A [rid, id, kind] answer as an object of that kind's class. */
    function itemFromKind(reply: [number, string, ItemKind]): Item | Menu
    function itemFromKind(reply: null): null
  }

  namespace tray {
    interface TrayIconEvent {
      type: string
      id: string
      position?: dpi.PhysicalPosition
      rect?: { position: dpi.PhysicalPosition; size: dpi.PhysicalSize }
      [key: string]: unknown
    }
    interface TrayIconOptions {
      id?: string
      icon?: image.ImageArg
      menu?: menu.Menu | menu.Submenu
      tooltip?: string
      title?: string
      tempDirPath?: string
      iconAsTemplate?: boolean
      menuOnLeftClick?: boolean
      showMenuOnLeftClick?: boolean
      action?: (event: TrayIconEvent) => void
    }

    class TrayIcon extends core.Resource {
      get id(): string
      static new(options?: TrayIconOptions): Promise<TrayIcon>
      static getById(id: string): Promise<TrayIcon | null>
      static removeById(id: string): Promise<void>
      setIcon(icon: image.ImageArg): Promise<void>
      setMenu(menu: menu.Menu | menu.Submenu | null): Promise<void>
      setTooltip(tooltip: string | null): Promise<void>
      setTitle(title: string | null): Promise<void>
      setVisible(visible: boolean): Promise<void>
      setTempDirPath(path: string | null): Promise<void>
      setIconAsTemplate(asTemplate: boolean): Promise<void>
      setMenuOnLeftClick(onLeft: boolean): Promise<void>
      setShowMenuOnLeftClick(onLeft: boolean): Promise<void>
    }
  }

  namespace window {
    type LogicalPosition = dpi.LogicalPosition
    const LogicalPosition: typeof dpi.LogicalPosition
    type LogicalSize = dpi.LogicalSize
    const LogicalSize: typeof dpi.LogicalSize
    type PhysicalPosition = dpi.PhysicalPosition
    const PhysicalPosition: typeof dpi.PhysicalPosition
    type PhysicalSize = dpi.PhysicalSize
    const PhysicalSize: typeof dpi.PhysicalSize

    enum UserAttentionType {
      Critical = 1,
      Informational = 2
    }
    const ProgressBarStatus: {
      readonly None: 'none'
      readonly Normal: 'normal'
      readonly Indeterminate: 'indeterminate'
      readonly Paused: 'paused'
      readonly Error: 'error'
    }
    type ProgressBarStatus = (typeof ProgressBarStatus)[keyof typeof ProgressBarStatus]
    const Effect: { readonly [name: string]: string }
    type Effect = string
    const EffectState: {
      readonly FollowsWindowActiveState: 'followsWindowActiveState'
      readonly Active: 'active'
      readonly Inactive: 'inactive'
    }
    type EffectState = (typeof EffectState)[keyof typeof EffectState]
    type Theme = 'light' | 'dark'
    type Color = [number, number, number] | [number, number, number, number] | string | { red: number; green: number; blue: number; alpha: number }
    type SizeArg = dpi.LogicalSize | dpi.PhysicalSize | dpi.Size | dpi.TaggedSize
    type PositionArg = dpi.LogicalPosition | dpi.PhysicalPosition | dpi.Position | dpi.TaggedPosition

    interface Monitor {
      name: string | null
      size: dpi.PhysicalSize
      position: dpi.PhysicalPosition
      workArea: { position: dpi.PhysicalPosition; size: dpi.PhysicalSize }
      scaleFactor: number
    }
    interface ProgressBarState {
      status?: ProgressBarStatus
      progress?: number
    }
    interface Effects {
      effects: Effect[]
      state?: EffectState
      radius?: number
      color?: Color
    }
    interface SizeConstraints {
      minWidth?: number
      minHeight?: number
      maxWidth?: number
      maxHeight?: number
    }
    type DragDropEvent =
      | { type: 'enter'; paths: string[]; position: dpi.PhysicalPosition }
      | { type: 'over'; position: dpi.PhysicalPosition }
      | { type: 'drop'; paths: string[]; position: dpi.PhysicalPosition }
      | { type: 'leave' }
    interface WindowOptions {
      skip?: boolean
      parent?: string | Window | webviewWindow.WebviewWindow
      [setting: string]: unknown
    }

    class CloseRequestedEvent {
      event: event.EventName
      id: number
      constructor(envelope: event.Event<unknown>)
      preventDefault(): void
      isPreventDefault(): boolean
    }

    class Window {
      label: string
      /** Without `skip`, asks the host to create the window. */
      constructor(label: string, options?: WindowOptions)

      listen<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>
      once<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>
      emit<T>(event: string, payload?: T): Promise<void>
      emitTo<T>(target: string | event.EventTarget, event: string, payload?: T): Promise<void>
      onResized(handler: event.EventCallback<dpi.PhysicalSize>): Promise<event.UnlistenFn>
      onMoved(handler: event.EventCallback<dpi.PhysicalPosition>): Promise<event.UnlistenFn>
      onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<event.UnlistenFn>
      onFocusChanged(handler: event.EventCallback<boolean>): Promise<event.UnlistenFn>
      onScaleChanged(handler: event.EventCallback<{ scaleFactor: number; size: dpi.PhysicalSize }>): Promise<event.UnlistenFn>
      onThemeChanged(handler: event.EventCallback<Theme>): Promise<event.UnlistenFn>
      onDragDropEvent(handler: event.EventCallback<DragDropEvent>): Promise<event.UnlistenFn>

      scaleFactor(): Promise<number>
      innerPosition(): Promise<dpi.PhysicalPosition>
      outerPosition(): Promise<dpi.PhysicalPosition>
      innerSize(): Promise<dpi.PhysicalSize>
      outerSize(): Promise<dpi.PhysicalSize>
      isFullscreen(): Promise<boolean>
      isMinimized(): Promise<boolean>
      isMaximized(): Promise<boolean>
      isFocused(): Promise<boolean>
      isDecorated(): Promise<boolean>
      isResizable(): Promise<boolean>
      isMaximizable(): Promise<boolean>
      isMinimizable(): Promise<boolean>
      isClosable(): Promise<boolean>
      isVisible(): Promise<boolean>
      isEnabled(): Promise<boolean>
      isAlwaysOnTop(): Promise<boolean>
      title(): Promise<string>
      theme(): Promise<Theme | null>

      center(): Promise<void>
      maximize(): Promise<void>
      unmaximize(): Promise<void>
      toggleMaximize(): Promise<void>
      minimize(): Promise<void>
      unminimize(): Promise<void>
      show(): Promise<void>
      hide(): Promise<void>
      close(): Promise<void>
      destroy(): Promise<void>
      setFocus(): Promise<void>
      startDragging(): Promise<void>

      requestUserAttention(requestType: UserAttentionType | null): Promise<void>
      setResizable(resizable: boolean): Promise<void>
      setEnabled(enabled: boolean): Promise<void>
      setMaximizable(maximizable: boolean): Promise<void>
      setMinimizable(minimizable: boolean): Promise<void>
      setClosable(closable: boolean): Promise<void>
      setTitle(title: string): Promise<void>
      setDecorations(decorations: boolean): Promise<void>
      setShadow(enable: boolean): Promise<void>
      setEffects(effects: Effects): Promise<void>
      clearEffects(): Promise<void>
      setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>
      setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>
      setContentProtected(protected_: boolean): Promise<void>
      setSize(size: SizeArg): Promise<void>
      setMinSize(size: SizeArg | null | undefined): Promise<void>
      setMaxSize(size: SizeArg | null | undefined): Promise<void>
      /** Each bound travels as {"Logical": n}, or null when absent. */
      setSizeConstraints(constraints: SizeConstraints | null | undefined): Promise<void>
      setPosition(position: PositionArg): Promise<void>
      setFullscreen(fullscreen: boolean): Promise<void>
      setSimpleFullscreen(fullscreen: boolean): Promise<void>
      setFocusable(focusable: boolean): Promise<void>
      setIcon(icon: image.ImageArg): Promise<void>
      setSkipTaskbar(skip: boolean): Promise<void>
      setCursorGrab(grab: boolean): Promise<void>
      setCursorVisible(visible: boolean): Promise<void>
      setCursorIcon(icon: string): Promise<void>
      setBackgroundColor(color: Color): Promise<void>
      setCursorPosition(position: PositionArg): Promise<void>
      setIgnoreCursorEvents(ignore: boolean): Promise<void>
      startResizeDragging(direction: string): Promise<void>
      setBadgeCount(count?: number): Promise<void>
      setBadgeLabel(label?: string): Promise<void>
      setOverlayIcon(icon?: image.ImageArg): Promise<void>
      setProgressBar(state: ProgressBarState): Promise<void>
      setVisibleOnAllWorkspaces(visible: boolean): Promise<void>
      setTitleBarStyle(style: string): Promise<void>
      setTheme(theme?: Theme | null): Promise<void>
    }

    /** The window of this document, without a call. */
    function getCurrentWindow(): Window
    function getAllWindows(): Promise<Window[]>
    function currentMonitor(): Promise<Monitor | null>
    function primaryMonitor(): Promise<Monitor | null>
    function monitorFromPoint(x: number, y: number): Promise<Monitor | null>
    function availableMonitors(): Promise<Monitor[]>
    function cursorPosition(): Promise<dpi.PhysicalPosition>
  }

  namespace webview {
    interface WebviewOptions {
      skip?: boolean
      [setting: string]: unknown
    }

    class Webview {
      window: window.Window
      label: string
      /** Without `skip`, asks the host to create the web view in `window`. */
      constructor(window: window.Window, label: string, options?: WebviewOptions)

      listen<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>
      once<T>(event: event.EventName, handler: event.EventCallback<T>): Promise<event.UnlistenFn>
      emit<T>(event: string, payload?: T): Promise<void>
      emitTo<T>(target: string | event.EventTarget, event: string, payload?: T): Promise<void>
      onDragDropEvent(handler: event.EventCallback<window.DragDropEvent>): Promise<event.UnlistenFn>

      position(): Promise<dpi.PhysicalPosition>
      size(): Promise<dpi.PhysicalSize>
      close(): Promise<void>
      hide(): Promise<void>
      show(): Promise<void>
      setFocus(): Promise<void>
      setSize(size: window.SizeArg): Promise<void>
      setPosition(position: window.PositionArg): Promise<void>
      setAutoResize(autoResize: boolean): Promise<void>
      setZoom(scaleFactor: number): Promise<void>
      reparent(window: string | { label: string }): Promise<void>
      clearAllBrowsingData(): Promise<void>
      setBackgroundColor(color: window.Color): Promise<void>
    }

    /** The web view of this document, without a call. */
    function getCurrentWebview(): Webview
    function getAllWebviews(): Promise<Webview[]>
  }

  namespace webviewWindow {
    /** A window with the web view that fills it: the methods of both. */
    class WebviewWindow {
      label: string
      constructor(label: string, options?: window.WindowOptions)
      position(): Promise<dpi.PhysicalPosition>
      size(): Promise<dpi.PhysicalSize>
      setAutoResize(autoResize: boolean): Promise<void>
      setZoom(scaleFactor: number): Promise<void>
      reparent(window: string | { label: string }): Promise<void>
      clearAllBrowsingData(): Promise<void>
    }
    interface WebviewWindow
      extends Omit<window.Window, 'label'> {}

    function getCurrentWebviewWindow(): WebviewWindow
    function getAllWebviewWindows(): Promise<WebviewWindow[]>
  }

  namespace mocks {
    function mockIPC(
      handler: (cmd: string, args: Record<string, unknown>, options?: core.InvokeOptions) => unknown,
      options?: { shouldMockEvents?: boolean }
    ): void
    function mockWindows(current: string, ...additionalWindows: string[]): void
    function mockConvertFileSrc(osName: string): void
    function clearMocks(): void
  }

  namespace opener {
    function openUrl(url: string | URL, openWith?: string): Promise<void>
    function openPath(path: string, openWith?: string): Promise<void>
    function revealItemInDir(path: string | string[]): Promise<unknown>
  }

  namespace shell {
    class EventEmitter<E extends Record<string, any> = Record<string, any>> {
      addListener<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
      removeListener<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
      on<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
      once<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
      off<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
      removeAllListeners<N extends keyof E>(eventName?: N): this
      emit<N extends keyof E>(eventName: N, arg: E[N]): boolean
      listenerCount<N extends keyof E>(eventName: N): number
      prependListener<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
      prependOnceListener<N extends keyof E>(eventName: N, listener: (arg: E[N]) => void): this
    }

    interface SpawnOptions {
      cwd?: string
      env?: Record<string, string>
      encoding?: string
      sidecar?: boolean
    }
    interface TerminatedPayload {
      code: number | null
      signal: number | null
    }
    interface ChildProcess<O> {
      code: number | null
      signal: number | null
      stdout: O
      stderr: O
    }

    class Child {
      pid: number
      constructor(pid: number)
      write(data: string | Uint8Array | number[]): Promise<void>
      kill(): Promise<void>
    }

    class Command<O extends string | Uint8Array = string> extends EventEmitter<{
      close: TerminatedPayload
      error: string
    }> {
      readonly stdout: EventEmitter<{ data: O }>
      readonly stderr: EventEmitter<{ data: O }>
      constructor(program: string, args?: string | string[], options?: SpawnOptions)
      static create<O extends string | Uint8Array = string>(
        program: string,
        args?: string | string[],
        options?: SpawnOptions
      ): Command<O>
      static sidecar<O extends string | Uint8Array = string>(
        program: string,
        args?: string | string[],
        options?: SpawnOptions
      ): Command<O>
      spawn(): Promise<Child>
      execute(): Promise<ChildProcess<O>>
    }

    function open(path: string, openWith?: string): Promise<void>
  }
}

/** The same object as `window.__VELTO__`, kept by the core API script. */
declare var __VELTO_IIFE__: typeof __VELTO__

interface Window {
  __VELTO__: typeof __VELTO__
  readonly isVelto?: boolean
}
