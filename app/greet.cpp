/*
 * Handles greet only: it resolves with a greeting built from the name argument, rejects with the
 * argument error's text, and returns true to claim the command.
 */
#include "app/greet.hpp"

#include "runtime/args.hpp"

namespace norve {

CommandHandler make_greet_handler() {
  return [](Invocation& inv) {
    if (inv.command != "greet") return false;
    try {
      Args args(inv.call.body, "greet");
      std::string name = args.get<BorrowedStr>("name").value;
      inv.responder.resolve(Json("Hello, " + name + "! You've been greeted from Brask!"));
    } catch (const ArgError& e) {
      inv.responder.reject(e.what());
    }
    return true;
  };
}

}  // namespace norve
