#pragma once
// The application's own command, greet: answers {name} with a greeting.
#include "runtime/plugin.hpp"

namespace norve {

// Takes only the command named exactly "greet"; every other name is left
// untouched for the dispatch to report as not found.
CommandHandler make_greet_handler();

}  // namespace norve
