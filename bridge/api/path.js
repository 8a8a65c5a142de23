// path: well-known folders and path texts, worked out by the host; the
// separator and delimiter come from the bridge without a call.
const { invoke } = require('./core')

const BaseDirectory = Object.freeze({
  Audio: 1,
  Cache: 2,
  Config: 3,
  Data: 4,
  LocalData: 5,
  Document: 6,
  Download: 7,
  Picture: 8,
  Public: 9,
  Video: 10,
  Resource: 11,
  Temp: 12,
  AppConfig: 13,
  AppData: 14,
  AppLocalData: 15,
  AppCache: 16,
  AppLog: 17,
  Desktop: 18,
  Executable: 19,
  Font: 20,
  Home: 21,
  Runtime: 22,
  Template: 23
})

const resolveDirectory = (directory) => async () =>
  invoke('plugin:path|resolve_directory', { directory })

const pathConstants = () => window.__VELTO_INTERNALS__.plugins.path

module.exports = {
  BaseDirectory,
  appCacheDir: resolveDirectory(BaseDirectory.AppCache),
  appConfigDir: resolveDirectory(BaseDirectory.AppConfig),
  appDataDir: resolveDirectory(BaseDirectory.AppData),
  appLocalDataDir: resolveDirectory(BaseDirectory.AppLocalData),
  appLogDir: resolveDirectory(BaseDirectory.AppLog),
  audioDir: resolveDirectory(BaseDirectory.Audio),
  cacheDir: resolveDirectory(BaseDirectory.Cache),
  configDir: resolveDirectory(BaseDirectory.Config),
  dataDir: resolveDirectory(BaseDirectory.Data),
  desktopDir: resolveDirectory(BaseDirectory.Desktop),
  documentDir: resolveDirectory(BaseDirectory.Document),
  downloadDir: resolveDirectory(BaseDirectory.Download),
  executableDir: resolveDirectory(BaseDirectory.Executable),
  fontDir: resolveDirectory(BaseDirectory.Font),
  homeDir: resolveDirectory(BaseDirectory.Home),
  localDataDir: resolveDirectory(BaseDirectory.LocalData),
  pictureDir: resolveDirectory(BaseDirectory.Picture),
  publicDir: resolveDirectory(BaseDirectory.Public),
  resourceDir: resolveDirectory(BaseDirectory.Resource),
  runtimeDir: resolveDirectory(BaseDirectory.Runtime),
  tempDir: resolveDirectory(BaseDirectory.Temp),
  templateDir: resolveDirectory(BaseDirectory.Template),
  videoDir: resolveDirectory(BaseDirectory.Video),
  resolveResource: async (path) =>
    invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Resource, path }),
  join: async (...paths) => invoke('plugin:path|join', { paths }),
  resolve: async (...paths) => invoke('plugin:path|resolve', { paths }),
  normalize: async (path) => invoke('plugin:path|normalize', { path }),
  dirname: async (path) => invoke('plugin:path|dirname', { path }),
  extname: async (path) => invoke('plugin:path|extname', { path }),
  basename: async (path, ext) => invoke('plugin:path|basename', { path, ext }),
  isAbsolute: async (path) => invoke('plugin:path|is_absolute', { path }),
  sep: () => pathConstants().sep,
  delimiter: () => pathConstants().delimiter
}
