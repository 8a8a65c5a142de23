#pragma once
// The application's compiled-in settings and package information.
#include <string_view>

#include "runtime/context.hpp"

namespace norve {

// The service's origin: the address the window `main` loads and the front end
// whose pages count as the application's own.
inline constexpr std::string_view kServiceOrigin = "https://norve.app/";

// Builds the AppContext with `origin` in all three places that name the front
// end (the window `main`'s url, frontendUrl and developmentUrl). The product
// passes kServiceOrigin, the development build its loopback page. Leaves the
// permission table to the caller and the page scripts empty.
// Throws std::runtime_error when `origin` is not an absolute URL.
AppContext build_app_context(std::string_view origin);

}  // namespace norve
