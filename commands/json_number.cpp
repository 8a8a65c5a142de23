/*
 * Turns a double into JSON text by taking the shortest round-trip digits from std::to_chars in
 * scientific form, splitting them into a digit string and an exponent, and then choosing plain or
 * exponent notation from where the decimal point falls.
 */
#include "commands/json_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace norve {

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  std::string out = std::signbit(value) ? "-" : "";
  value = std::fabs(value);
  // The sign comes from signbit, so negative zero gives "-0.0".
  if (value == 0) return out + "0.0";

  // The shortest round-trip digits, in the form d[.ddd]e[+-]xx.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "null";  // cannot happen with this buffer size
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  // value = digits * 10^k, and the decimal point falls after `point` digits.
  const int length = static_cast<int>(digits.size());
  // Example: 1.5e-7 prints as "1.5e-07", giving digits "15", exponent -7, length 2, k -8 and point
  // -6, which falls outside every plain range and becomes "1.5e-7". 123.45 gives point 3 and
  // "123.45".
  const int k = exponent - (length - 1);
  const int point = length + k;
  if (k >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace norve
