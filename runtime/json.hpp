#pragma once
// JSON values as the page sees them: object keys keep insertion order.
#include <nlohmann/json.hpp>

namespace norve {
using Json = nlohmann::ordered_json;
}  // namespace norve
