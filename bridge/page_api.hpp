#pragma once
// The global page API: three page scripts assembled at build time from the
// modules in bridge/api and embedded into the program.
#include <string>
#include <vector>

namespace norve {

// In injection order: the core API (window.__VELTO__), then the opener and
// shell additions.
std::vector<std::string> page_api_scripts();

}  // namespace norve
