// image: images held by the host, and the image argument of other families.
const { Resource, invoke } = require('./core')

class Image extends Resource {
  static async new(rgba, width, height) {
    const rid = await invoke('plugin:image|new', { rgba: transformImage(rgba), width, height })
    return new Image(rid)
  }

  static async fromBytes(bytes) {
    const rid = await invoke('plugin:image|from_bytes', { bytes: transformImage(bytes) })
    return new Image(rid)
  }

  static async fromPath(path) {
    const rid = await invoke('plugin:image|from_path', { path })
    return new Image(rid)
  }

  async rgba() {
    const bytes = await invoke('plugin:image|rgba', { rid: this.rid })
    return new Uint8Array(bytes)
  }

  async size() {
    return invoke('plugin:image|size', { rid: this.rid })
  }
}

// An image argument: null stays null, a string (a file path) stays a string,
// an Image becomes its handle id, anything else (bytes) goes as it is.
function transformImage(image) {
  if (image === null || image === undefined) return null
  if (typeof image === 'string') return image
  if (image instanceof Image) return image.rid
  return image
}

module.exports = { Image, transformImage }
