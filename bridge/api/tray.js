// tray: a notification-area icon, held by the host under a handle id.
const { Channel, Resource, invoke } = require('./core')
const { PhysicalPosition, PhysicalSize } = require('./dpi')
const { transformImage } = require('./image')

const menuRef = (menu) => (menu ? [menu.rid, menu.kind] : null)

// A tray event with its position and rectangle as unit classes.
function trayEvent(event) {
  const mapped = { ...event }
  if (event.position) mapped.position = new PhysicalPosition(event.position)
  if (event.rect) {
    mapped.rect = {
      position: new PhysicalPosition(event.rect.position),
      size: new PhysicalSize(event.rect.size)
    }
  }
  return mapped
}

class TrayIcon extends Resource {
  #id

  constructor(rid, id) {
    super(rid)
    this.#id = id
  }

  get id() {
    return this.#id
  }

  static async new(options) {
    const prepared = { ...options }
    if (prepared.menu) prepared.menu = menuRef(prepared.menu)
    if (prepared.icon) prepared.icon = transformImage(prepared.icon)
    const handler = new Channel()
    if (typeof prepared.action === 'function') {
      const action = prepared.action
      handler.onmessage = (event) => action(trayEvent(event))
    }
    delete prepared.action
    const [rid, id] = await invoke('plugin:tray|new', { options: prepared, handler })
    return new TrayIcon(rid, id)
  }

  static async getById(id) {
    const rid = await invoke('plugin:tray|get_by_id', { id })
    return rid === null || rid === undefined ? null : new TrayIcon(rid, id)
  }

  static async removeById(id) {
    return invoke('plugin:tray|remove_by_id', { id })
  }

  async setIcon(icon) {
    return invoke('plugin:tray|set_icon', { rid: this.rid, icon: transformImage(icon) })
  }

  async setMenu(menu) {
    return invoke('plugin:tray|set_menu', { rid: this.rid, menu: menuRef(menu) })
  }

  async setTooltip(tooltip) {
    return invoke('plugin:tray|set_tooltip', { rid: this.rid, tooltip })
  }

  async setTitle(title) {
    return invoke('plugin:tray|set_title', { rid: this.rid, title })
  }

  async setVisible(visible) {
    return invoke('plugin:tray|set_visible', { rid: this.rid, visible })
  }

  async setTempDirPath(path) {
    return invoke('plugin:tray|set_temp_dir_path', { rid: this.rid, path })
  }

  async setIconAsTemplate(asTemplate) {
    return invoke('plugin:tray|set_icon_as_template', { rid: this.rid, asTemplate })
  }

  async setMenuOnLeftClick(onLeft) {
    return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft })
  }

  async setShowMenuOnLeftClick(onLeft) {
    return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft })
  }
}

module.exports = { TrayIcon }
