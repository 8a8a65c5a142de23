#pragma once
// Small UTF-8 helpers for texts that come from outside (headers, bodies,
// parser messages) and must become valid text.
#include <string>
#include <string_view>

namespace norve {

// Decodes the code point at `i` and advances past it. A byte that does not
// start a well-formed sequence decodes as U+FFFD and advances by one.
char32_t utf8_next(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of `cp`.
void utf8_append(std::string& out, char32_t cp);

// `text` with every ill-formed byte replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// `text` made fit for one log line: ill-formed bytes as U+FFFD and control
// characters (C0 and DEL) written as \xNN, so that outside input can neither
// break the line nor forge another.
std::string log_text(std::string_view text);

}  // namespace norve
