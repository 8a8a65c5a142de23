// menu: native menus and their items, held by the host under handle ids.
// Every object is named to the host by its handle id and its kind.
const { Channel, Resource, invoke } = require('./core')
const { Position } = require('./dpi')
const { transformImage } = require('./image')

const NATIVE_ICON_NAMES = [
  'Add', 'Advanced', 'Bluetooth', 'Bookmarks', 'Caution', 'ColorPanel', 'ColumnView', 'Computer',
  'EnterFullScreen', 'Everyone', 'ExitFullScreen', 'FlowView', 'Folder', 'FolderBurnable',
  'FolderSmart', 'FollowLinkFreestanding', 'FontPanel', 'GoLeft', 'GoRight', 'Home',
  'IChatTheater', 'IconView', 'Info', 'InvalidDataFreestanding', 'LeftFacingTriangle', 'ListView',
  'LockLocked', 'LockUnlocked', 'MenuMixedState', 'MenuOnState', 'MobileMe', 'MultipleDocuments',
  'Network', 'Path', 'PreferencesGeneral', 'QuickLook', 'RefreshFreestanding', 'Refresh', 'Remove',
  'RevealFreestanding', 'RightFacingTriangle', 'Share', 'Slideshow', 'SmartBadge',
  'StatusAvailable', 'StatusNone', 'StatusPartiallyAvailable', 'StatusUnavailable',
  'StopProgressFreestanding', 'StopProgress', 'TrashEmpty', 'TrashFull', 'User', 'UserAccounts',
  'UserGroup', 'UserGuest'
]

const NativeIcon = Object.freeze(Object.fromEntries(NATIVE_ICON_NAMES.map((name) => [name, name])))

// An existing menu object travels as [rid, kind].
const itemRef = (item) => [item.rid, item.kind]
const isMenuObject = (item) => item instanceof MenuItemBase

// The action function of an item payload moves into a channel ("handler"),
// icons become image arguments, nested items are prepared the same way and
// existing menu objects become [rid, kind]. The caller's objects stay as
// they were.
function prepareItem(item) {
  if (isMenuObject(item)) return itemRef(item)
  if (item === null || typeof item !== 'object') return item
  const prepared = { ...item }
  if (typeof prepared.action === 'function') {
    prepared.handler = new Channel(prepared.action)
  }
  delete prepared.action
  prepareIcons(prepared)
  if (Array.isArray(prepared.items)) prepared.items = prepared.items.map(prepareItem)
  return prepared
}

function prepareIcons(options) {
  if (options.icon) options.icon = transformImage(options.icon)
  const about = options.item && typeof options.item === 'object' ? options.item.About : null
  if (about && typeof about === 'object' && about.icon) {
    options.item = { About: { ...about, icon: transformImage(about.icon) } }
  }
}

// "plugin:menu|new": the options' action becomes the handler channel.
async function newMenu(kind, options) {
  const handler = new Channel()
  let prepared = null
  if (options && typeof options === 'object') {
    prepared = { ...options }
    if (typeof prepared.action === 'function') handler.onmessage = prepared.action
    delete prepared.action
    prepareIcons(prepared)
    if (Array.isArray(prepared.items)) prepared.items = prepared.items.map(prepareItem)
  }
  return invoke('plugin:menu|new', { kind, options: prepared, handler })
}

const itemList = (items) => (Array.isArray(items) ? items : [items]).map(prepareItem)

class MenuItemBase extends Resource {
  #id
  #kind

  constructor(rid, id, kind) {
    super(rid)
    this.#id = id
    this.#kind = kind
  }

  get id() {
    return this.#id
  }

  get kind() {
    return this.#kind
  }
}

// Members shared by several kinds, added to each class that has them.
const members = {
  async text() {
    return invoke('plugin:menu|text', { rid: this.rid, kind: this.kind })
  },
  async setText(text) {
    return invoke('plugin:menu|set_text', { rid: this.rid, kind: this.kind, text })
  },
  async isEnabled() {
    return invoke('plugin:menu|is_enabled', { rid: this.rid, kind: this.kind })
  },
  async setEnabled(enabled) {
    return invoke('plugin:menu|set_enabled', { rid: this.rid, kind: this.kind, enabled })
  },
  async setAccelerator(accelerator) {
    return invoke('plugin:menu|set_accelerator', { rid: this.rid, kind: this.kind, accelerator })
  },
  async isChecked() {
    return invoke('plugin:menu|is_checked', { rid: this.rid })
  },
  async setChecked(checked) {
    return invoke('plugin:menu|set_checked', { rid: this.rid, checked })
  },
  async setIcon(icon) {
    return invoke('plugin:menu|set_icon', {
      rid: this.rid,
      kind: this.kind,
      icon: transformImage(icon)
    })
  },
  async append(items) {
    return invoke('plugin:menu|append', { rid: this.rid, kind: this.kind, items: itemList(items) })
  },
  async prepend(items) {
    return invoke('plugin:menu|prepend', { rid: this.rid, kind: this.kind, items: itemList(items) })
  },
  async insert(items, position) {
    return invoke('plugin:menu|insert', {
      rid: this.rid,
      kind: this.kind,
      items: itemList(items),
      position
    })
  },
  async remove(item) {
    return invoke('plugin:menu|remove', { rid: this.rid, kind: this.kind, item: itemRef(item) })
  },
  async removeAt(position) {
    const reply = await invoke('plugin:menu|remove_at', { rid: this.rid, kind: this.kind, position })
    return itemFromKind(reply)
  },
  async items() {
    const reply = await invoke('plugin:menu|items', { rid: this.rid, kind: this.kind })
    return reply.map(itemFromKind)
  },
  async get(id) {
    const reply = await invoke('plugin:menu|get', { rid: this.rid, kind: this.kind, id })
    return itemFromKind(reply)
  },
  async popup(at, window) {
    const label = typeof window === 'string' ? window : window ? window.label : null
    return invoke('plugin:menu|popup', {
      rid: this.rid,
      kind: this.kind,
      window: label,
      at: at ? (at instanceof Position ? at : new Position(at)) : null
    })
  },
  async setAsWindowsMenuForNSApp() {
    return invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid })
  },
  async setAsHelpMenuForNSApp() {
    return invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid })
  }
}

function addMembers(cls, names) {
  for (const name of names) {
    Object.defineProperty(cls.prototype, name, {
      value: members[name],
      writable: true,
      configurable: true
    })
  }
}

const TEXT = ['text', 'setText']
const ENABLED = ['isEnabled', 'setEnabled']
const CONTAINER = ['append', 'prepend', 'insert', 'remove', 'removeAt', 'items', 'get', 'popup']

class MenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'MenuItem')
  }

  static async new(options) {
    const [rid, id] = await newMenu('MenuItem', options)
    return new MenuItem(rid, id)
  }
}
addMembers(MenuItem, [...TEXT, ...ENABLED, 'setAccelerator'])

class CheckMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Check')
  }

  static async new(options) {
    const [rid, id] = await newMenu('Check', options)
    return new CheckMenuItem(rid, id)
  }
}
addMembers(CheckMenuItem, [...TEXT, ...ENABLED, 'setAccelerator', 'isChecked', 'setChecked'])

class IconMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Icon')
  }

  static async new(options) {
    const [rid, id] = await newMenu('Icon', options)
    return new IconMenuItem(rid, id)
  }
}
addMembers(IconMenuItem, [...TEXT, ...ENABLED, 'setAccelerator', 'setIcon'])

class PredefinedMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Predefined')
  }

  static async new(options) {
    const [rid, id] = await newMenu('Predefined', options)
    return new PredefinedMenuItem(rid, id)
  }
}
addMembers(PredefinedMenuItem, TEXT)

class Submenu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Submenu')
  }

  static async new(options) {
    const [rid, id] = await newMenu('Submenu', options)
    return new Submenu(rid, id)
  }
}
addMembers(Submenu, [
  ...TEXT,
  ...ENABLED,
  'setIcon',
  ...CONTAINER,
  'setAsWindowsMenuForNSApp',
  'setAsHelpMenuForNSApp'
])

// The replaced menu of set_as_app_menu and set_as_window_menu, or null.
const menuFromPair = (reply) => (reply ? new Menu(reply[0], reply[1]) : null)

class Menu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Menu')
  }

  static async new(options) {
    const [rid, id] = await newMenu('Menu', options)
    return new Menu(rid, id)
  }

  static async default() {
    const [rid, id] = await invoke('plugin:menu|create_default')
    return new Menu(rid, id)
  }

  async setAsAppMenu() {
    return menuFromPair(await invoke('plugin:menu|set_as_app_menu', { rid: this.rid }))
  }

  async setAsWindowMenu(window) {
    const label = typeof window === 'string' ? window : window ? window.label : null
    return menuFromPair(
      await invoke('plugin:menu|set_as_window_menu', { rid: this.rid, window: label })
    )
  }
}
addMembers(Menu, CONTAINER)

// A [rid, id, kind] answer as an object of the class of that kind; null
// stays null.
function itemFromKind(reply) {
  if (!reply) return null
  const [rid, id, kind] = reply
  switch (kind) {
    case 'Submenu':
      return new Submenu(rid, id)
    case 'Predefined':
      return new PredefinedMenuItem(rid, id)
    case 'Check':
      return new CheckMenuItem(rid, id)
    case 'Icon':
      return new IconMenuItem(rid, id)
    case 'Menu':
      return new Menu(rid, id)
    default:
      return new MenuItem(rid, id)
  }
}

module.exports = {
  CheckMenuItem,
  IconMenuItem,
  Menu,
  MenuItem,
  NativeIcon,
  PredefinedMenuItem,
  Submenu,
  itemFromKind
}
