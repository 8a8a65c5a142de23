#include "plugins/opener/opener.hpp"

namespace norve {

std::shared_ptr<Plugin> make_opener_plugin(bool /*open_links*/) {
  // Registered after "shell"; its commands and link script arrive with the
  // URL scope check.
  return std::make_shared<CommandTable>("opener");
}

}  // namespace norve
