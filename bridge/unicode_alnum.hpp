#pragma once
// Unicode letters and numbers without a character database library.
namespace norve {

// True for code points of the general categories L (letters: Lu, Ll, Lt, Lm,
// Lo) and N (numbers: Nd, Nl, No), Unicode 14.
bool is_unicode_alphanumeric(char32_t cp);

}  // namespace norve
