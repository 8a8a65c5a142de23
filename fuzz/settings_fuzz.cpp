// The window settings reader, fed the page JSON parsed from the input.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "fuzz_check.hpp"
#include "runtime/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norve::fuzz::check;
  auto json = norve::fuzz::page_json(norve::fuzz::as_text(data, size));
  if (!json) return 0;
  try {
    norve::WindowSettings settings = norve::window_settings_from_json(*json);
    check(json->is_object(), "only an object is read as settings");
    // Reading is a pure function of the object.
    check(norve::window_settings_from_json(*json) == settings, "reading twice gives the same");
  } catch (const std::invalid_argument& e) {
    std::string_view what = e.what();
    // One short line: values are escaped and cut, so no input can break the
    // line or flood the log.
    check(norve::fuzz::is_one_line(what), "a settings error is one line", what);
    check(norve::fuzz::is_utf8(what), "a settings error is valid UTF-8", what);
    check(what.size() <= 1024, "a settings error stays short", what);
  }
  return 0;
}
