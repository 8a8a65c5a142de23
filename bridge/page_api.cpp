/*
 * Returns copies of the three embedded page scripts, in injection order.
 */
#include "bridge/page_api.hpp"

#include "bridge/api/embedded.hpp"

namespace norve {

std::vector<std::string> page_api_scripts() {
  return {std::string(page_api::core_api), std::string(page_api::opener_api),
          std::string(page_api::shell_api)};
}

}  // namespace norve
