#pragma once
// The "image" and "resources" command families and the image argument that
// menu icons accept. Images are made from raw RGBA pixels only: decoding an
// encoded file or buffer is not offered.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "commands/handles.hpp"
#include "runtime/call.hpp"
#include "runtime/json.hpp"
#include "runtime/plugin.hpp"

namespace norve {

// Pixels stored unchanged: their number is checked by the consumers.
struct ImageResource {
  Bytes rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An image argument in the first form its JSON value fits.
struct ImagePathArg {
  std::string path;
};
struct ImageBytesArg {
  Bytes bytes;
};
struct ImageRidArg {
  std::uint32_t rid = 0;
};
using ImageArg = std::variant<ImagePathArg, ImageBytesArg, ImageRidArg, ImageResource>;

// Reads an image argument; throws ArgError with the bare (unwrapped) detail
// when the value fits no form.
ImageArg read_image_arg(const Json& value);

// The image an argument stands for: a shared image of `table` for a handle
// id, a new one for pixels. Throws std::runtime_error with "expected RGBA
// image data, found a file path", "... found raw bytes" or the bad-handle
// message.
std::shared_ptr<ImageResource> resolve_image(const ImageArg& arg, HandleTable& table);
// The same with the table's lock already held.
std::shared_ptr<ImageResource> resolve_image(const ImageArg& arg, const HandleTable::Locked& table);

std::shared_ptr<Plugin> make_image_plugin();
std::shared_ptr<Plugin> make_resources_plugin();

}  // namespace norve
