#pragma once
// A desktop shell that records what it was asked to do and fails on request.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace norve::testing {

class FakeShell : public platform::Shell {
 public:
  // One request as the shell received it.
  struct Request {
    std::string kind;                    // "open", "run" or "reveal"
    std::string target;                  // the address, the program or the folder
    std::vector<std::string> arguments;  // run: the argument vector; reveal: the items
    bool operator==(const Request&) const = default;
  };

  void open(const std::string& address) override;
  void run(const std::string& program, const std::vector<std::string>& arguments) override;
  void reveal(const std::string& folder, const std::vector<std::string>& items) override;

  std::vector<Request> requests() const;
  // Every later request is recorded and then fails with this error.
  void fail_with(std::optional<platform::ShellError> error);

 private:
  void record(Request request);
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::optional<platform::ShellError> failure_;
};

}  // namespace norve::testing
