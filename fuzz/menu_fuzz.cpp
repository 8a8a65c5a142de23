// The menu readers: item specs, icon specs, predefined items, the options of
// a new menu object and item references, all fed the page JSON parsed from
// the input (and each member of it, when it is an object). What they read is
// then used the way the menu commands use it: accelerator texts are parsed
// and pixel images checked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/menu_model.hpp"
#include "fuzz_check.hpp"
#include "runtime/args.hpp"

namespace {

using norve::Json;
using norve::fuzz::check;

// Runs one reader; its documented failure is an ArgError with valid text.
void attempt(const std::function<void()>& read) {
  try {
    read();
  } catch (const norve::ArgError& e) {
    check(norve::fuzz::is_utf8(e.what()), "menu reader errors are valid UTF-8", e.what());
  }
}

void use_image(const norve::ImageArg& image) {
  if (const auto* pixels = std::get_if<norve::ImageResource>(&image)) {
    norve::icon_problem(*pixels);
  }
}

void use_icon(const norve::IconSpec& icon) {
  check(icon.native_name.has_value() != icon.image.has_value(),
        "an icon is either a native name or an image");
  if (icon.native_name) {
    check(norve::is_native_icon(*icon.native_name), "a native icon name is a known one");
  }
  if (icon.image) use_image(*icon.image);
}

void use_predefined(const norve::PredefinedSpec& spec) {
  norve::predefined_text(spec.action);
  if (spec.about_icon) use_image(*spec.about_icon);
}

void use_items(const std::vector<norve::ItemSpec>& items);

void use_item(const norve::ItemSpec& item) {
  using Form = norve::ItemSpec::Form;
  if (item.form == Form::kRef) {
    check(!norve::menu_kind_name(item.ref_kind).empty(), "a reference names a kind");
  } else if (item.form != Form::kPredefined) {
    check(item.text.has_value(), "every item but references and predefined ones has a text");
  }
  if (item.accelerator) norve::parse_accelerator(*item.accelerator);
  if (item.icon) use_icon(*item.icon);
  use_predefined(item.predefined);
  use_items(item.items);
}

void use_items(const std::vector<norve::ItemSpec>& items) {
  for (const auto& item : items) use_item(item);
}

void read_all(const Json& value) {
  attempt([&] { use_item(norve::read_item_spec(value)); });
  attempt([&] { use_items(norve::read_item_specs(value)); });
  attempt([&] { use_icon(norve::read_icon_spec(value)); });
  attempt([&] { use_predefined(norve::read_predefined_spec(value)); });
  attempt([&] {
    norve::MenuOptions options = norve::read_menu_options(value);
    if (options.accelerator) norve::parse_accelerator(*options.accelerator);
    if (options.item) use_predefined(*options.item);
    if (options.icon) use_icon(*options.icon);
    if (options.items) use_items(*options.items);
  });
  attempt([&] {
    auto [rid, kind] = norve::read_item_ref(value);
    check(norve::parse_menu_kind(norve::menu_kind_name(kind)) == kind, "kind names round-trip");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = norve::fuzz::page_json(norve::fuzz::as_text(data, size));
  if (!json) return 0;
  read_all(*json);
  if (json->is_object()) {
    for (const auto& [key, value] : json->items()) read_all(value);
  }
  return 0;
}
