// app: the application's identity, visibility and data stores.
const { addPluginListener, invoke } = require('./core')
const { Image } = require('./image')

const BundleType = Object.freeze({
  Nsis: 'nsis',
  Msi: 'msi',
  Deb: 'deb',
  Rpm: 'rpm',
  AppImage: 'appimage',
  App: 'app'
})

const getName = async () => invoke('plugin:app|name')
const getVersion = async () => invoke('plugin:app|version')
const getIdentifier = async () => invoke('plugin:app|identifier')
const getVeltoVersion = async () => invoke('plugin:app|velto_version')
const getBundleType = async () => invoke('plugin:app|bundle_type')
const fetchDataStoreIdentifiers = async () => invoke('plugin:app|fetch_data_store_identifiers')
const removeDataStore = async (uuid) => invoke('plugin:app|remove_data_store', { uuid })
const show = async () => invoke('plugin:app|app_show')
const hide = async () => invoke('plugin:app|app_hide')
const setTheme = async (theme) => invoke('plugin:app|set_app_theme', { theme })
const setDockVisibility = async (visible) => invoke('plugin:app|set_dock_visibility', { visible })
const onBackButtonPress = async (handler) => addPluginListener('app', 'back-button', handler)

async function defaultWindowIcon() {
  const rid = await invoke('plugin:app|default_window_icon')
  return rid === null || rid === undefined ? null : new Image(rid)
}

module.exports = {
  BundleType,
  defaultWindowIcon,
  fetchDataStoreIdentifiers,
  getBundleType,
  getIdentifier,
  getName,
  getVeltoVersion,
  getVersion,
  hide,
  onBackButtonPress,
  removeDataStore,
  setDockVisibility,
  setTheme,
  show
}
