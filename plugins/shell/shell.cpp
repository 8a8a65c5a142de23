#include "plugins/shell/shell.hpp"

namespace norve {

std::shared_ptr<Plugin> make_shell_plugin(const Json& /*settings*/) {
  // The family is registered first so that its page script keeps its slot;
  // its commands arrive with the open rule.
  return std::make_shared<CommandTable>("shell");
}

}  // namespace norve
