#pragma once
// The "opener" command family: open URLs outside the application, reveal files.
#include <memory>

#include "runtime/plugin.hpp"

namespace norve {

// With `open_links`, clicked links that leave the application open in the
// user's browser (the family's page script).
std::shared_ptr<Plugin> make_opener_plugin(bool open_links);

}  // namespace norve
