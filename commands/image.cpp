/*
 * Reads image arguments from page JSON and runs the "image" and "resources" command families.
 * read_image_arg tries the untagged variants in a fixed order. resolve_image turns a handle id or
 * inline RGBA data into a shared ImageResource and rejects paths and raw bytes. Images made by
 * "new" live in the calling web view's table and are read back by "rgba" and "size".
 * "resources.close" frees a handle from whichever table holds it.
 */
#include "commands/image.hpp"

#include <stdexcept>

#include "runtime/app.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

constexpr std::string_view kNoImageVariant =
    "data did not match any variant of untagged enum ImageArg";

bool is_u32(const Json& v) {
  // A non-negative JSON integer may be stored as unsigned or signed, so both forms are
  // range-checked to 0..4294967295. Floats and other types fail.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0xFFFFFFFFu;
  if (v.is_number_integer())
    return v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFF;
  return false;
}

bool is_byte_array(const Json& v) {
  if (!v.is_array()) return false;
  for (const auto& item : v) {
    // Passing is_u32 first makes the unsigned read valid, so only 0..255 pass. An empty array
    // counts as a byte array.
    if (!is_u32(item) || item.get<std::uint64_t>() > 255) return false;
  }
  return true;
}

Bytes to_bytes(const Json& v) {
  Bytes out;
  out.reserve(v.size());
  // Callers check is_byte_array first, so each element already fits in one byte.
  for (const auto& item : v) out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  return out;
}

}  // namespace

ImageArg read_image_arg(const Json& value) {
  // Order settles overlapping cases: any string is a path, [255, 0] or [] becomes bytes, and 42
  // becomes a handle id. Only an object whose rgba, width and height are all valid becomes inline
  // pixels.
  if (value.is_string()) return ImagePathArg{value.get<std::string>()};
  if (is_byte_array(value)) return ImageBytesArg{to_bytes(value)};
  if (is_u32(value)) return ImageRidArg{static_cast<std::uint32_t>(value.get<std::uint64_t>())};
  if (value.is_object()) {
    auto rgba = value.find("rgba");
    auto width = value.find("width");
    auto height = value.find("height");
    // A missing or mistyped field falls through to the same error as any other unmatched value;
    // extra keys are ignored.
    if (rgba != value.end() && width != value.end() && height != value.end() &&
        is_byte_array(*rgba) && is_u32(*width) && is_u32(*height)) {
      return ImageResource{to_bytes(*rgba), width->get<std::uint32_t>(),
                           height->get<std::uint32_t>()};
    }
  }
  throw ArgError(std::string(kNoImageVariant));
}

std::shared_ptr<ImageResource> resolve_image(const ImageArg& arg, HandleTable& table) {
  // Holds the table's lock for the lookup; the overload taking Locked serves callers that already
  // hold it.
  return resolve_image(arg, table.lock());
}

std::shared_ptr<ImageResource> resolve_image(const ImageArg& arg,
                                             const HandleTable::Locked& table) {
  if (std::holds_alternative<ImagePathArg>(arg))
    throw std::runtime_error("expected RGBA image data, found a file path");
  if (std::holds_alternative<ImageBytesArg>(arg))
    throw std::runtime_error("expected RGBA image data, found raw bytes");
  if (const auto* rid = std::get_if<ImageRidArg>(&arg)) {
    // A handle of another kind under that id is reported as invalid, the same as an absent one.
    auto image = table.find_as<ImageResource>(rid->rid, HandleKind::kImage);
    if (!image) throw std::runtime_error(bad_handle_message(rid->rid));
    return image;
  }
  // Inline pixels are copied into a new shared object that no table holds.
  return std::make_shared<ImageResource>(std::get<ImageResource>(arg));
}

namespace {

// The image under argument "rid" in the calling web view's table.
std::shared_ptr<ImageResource> image_of(Invocation& inv, const Args& args) {
  auto rid = args.get<std::uint32_t>("rid");
  auto image = webview_table(inv).find_as<ImageResource>(rid, HandleKind::kImage);
  if (!image) throw std::runtime_error(bad_handle_message(rid));
  return image;
}

}  // namespace

std::shared_ptr<Plugin> make_image_plugin() {
  auto table = std::make_shared<CommandTable>("image");
  table->on("new", [](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    auto image = std::make_shared<ImageResource>();
    image->rgba = args.get<std::vector<std::uint8_t>>("rgba");
    image->width = args.get<std::uint32_t>("width");
    image->height = args.get<std::uint32_t>("height");
    // The reply is the new random handle id, which the page passes back as rid to the other
    // commands.
    inv.responder.resolve(webview_table(inv).insert(HandleKind::kImage, std::move(image)));
  });
  table->on("from_bytes", [](Invocation& inv) {
    // Both file-based loaders reject every call, whatever the arguments.
    inv.responder.reject(
        "from_bytes is only supported if the `image-ico` or `image-png` Pondle features are "
        "enabled");
  });
  table->on("from_path", [](Invocation& inv) {
    inv.responder.reject(
        "from_path is only supported if the `image-ico` or `image-png` Pondle features are "
        "enabled");
  });
  table->on("rgba", [](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    auto image = image_of(inv, args);
    Json bytes = Json::array();
    // Pixels go back as a JSON array with one number per byte.
    for (std::uint8_t b : image->rgba) bytes.push_back(b);
    inv.responder.resolve(bytes);
  });
  table->on("size", [](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    auto image = image_of(inv, args);
    Json size = Json::object();
    size["width"] = image->width;
    size["height"] = image->height;
    inv.responder.resolve(size);
  });
  return table;
}

std::shared_ptr<Plugin> make_resources_plugin() {
  auto table = std::make_shared<CommandTable>("resources");
  table->on("close", [](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    auto rid = args.get<std::uint32_t>("rid");
    // A rid missing from all three tables is reported as an error rather than ignored.
    if (!HandleTables::of(*inv.app).close(rid, inv.webview_label, inv.window_label))
      throw std::runtime_error(bad_handle_message(rid));
    inv.responder.resolve(nullptr);
  });
  return table;
}

}  // namespace norve
