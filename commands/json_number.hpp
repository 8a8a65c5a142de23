#pragma once
// Floating-point numbers as JSON text.
#include <string>

namespace norve {

// The shortest decimal text that reads back as `value`, always with a
// fraction or an exponent so that the page sees a float: 1.0 is "1.0", 0.1
// is "0.1", 1e16 is "1e16", 1.5e-7 is "1.5e-7". Plain decimals are used for
// values from 1e-5 up to below 1e16. A value that is not finite is "null".
std::string json_number(double value);

}  // namespace norve
