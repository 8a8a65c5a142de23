#pragma once
// The desktop shell: handing addresses to the user's default handlers or to a
// named program, and showing files in the file manager.
#include <stdexcept>
#include <string>
#include <vector>

namespace norve::platform {

// A failure reported by the operating system. what() is the system's text
// followed by " (os error {code})", the form the page receives.
class ShellError : public std::runtime_error {
 public:
  ShellError(const std::string& text, int code)
      : std::runtime_error(text + " (os error " + std::to_string(code) + ")"), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// All methods may block on the system; call them from worker threads, never
// from the UI thread. Each throws ShellError when the system refuses.
class Shell {
 public:
  virtual ~Shell() = default;
  // Hands `address` (a URL, or an absolute file or folder path) to the user's
  // default handler for its kind.
  virtual void open(const std::string& address) = 0;
  // Starts the program `program`, looked up on the search path, with
  // `arguments` as its argument vector. Nothing passes through a command
  // interpreter, so no argument can be split or reinterpreted.
  virtual void run(const std::string& program, const std::vector<std::string>& arguments) = 0;
  // Shows the folder `folder` in the file manager with `items` (canonical
  // absolute paths of entries of that folder) selected. When no file manager
  // can select items, opens `folder` with its default handler instead.
  virtual void reveal(const std::string& folder, const std::vector<std::string>& items) = 0;
};

}  // namespace norve::platform
