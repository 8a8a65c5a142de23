#pragma once
// Commands that read the window system: the call is answered from a worker
// thread, which waits for the UI thread to run the read.
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "runtime/plugin.hpp"

namespace norve {

// The prefix of a failure of the window system or of its thread.
inline constexpr std::string_view kRuntimeErrorPrefix = "runtime error: ";

// Takes the responder of `inv` and answers from a worker of the application:
// `read` runs on the UI thread and returns the JSON text of the result. A
// platform::UiCallError (from the hand-over or thrown by `read`) answers
// "runtime error: {what}"; any other exception answers its what().
void answer_from_ui(Invocation& inv, std::function<std::string(platform::Platform&)> read);

}  // namespace norve
