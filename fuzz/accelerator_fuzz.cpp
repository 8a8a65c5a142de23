// The accelerator text parser. Besides surviving any text, it must ignore
// letter case and spaces around the "+" joints, as its contract says.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/menu_model.hpp"
#include "fuzz_check.hpp"

namespace {

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Every "+" written as " + ".
std::string spaced(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '+') {
      out += " + ";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norve::fuzz::check;
  std::string_view text = norve::fuzz::as_text(data, size);
  std::optional<norve::platform::Accelerator> accelerator = norve::parse_accelerator(text);
  if (accelerator) {
    check(!accelerator->key.empty(), "an accelerator has a main key", text);
    check(norve::fuzz::is_utf8(accelerator->key), "the key name is valid UTF-8", text);
  }
  check(norve::parse_accelerator(ascii_upper(text)) == accelerator,
        "names compare without regard to case", text);
  check(norve::parse_accelerator(spaced(text)) == accelerator,
        "spaces around the joints do not matter", text);
  return 0;
}
