/*
 * Each of the three shell calls becomes a Request, whose kind names the call, and goes to record.
 * record appends it under the lock and only then throws the configured failure, so a failing
 * request still shows up in requests.
 */
#include "support/fake_shell.hpp"

namespace norve::testing {

void FakeShell::open(const std::string& address) {
  record({"open", address, {}});
}

void FakeShell::run(const std::string& program, const std::vector<std::string>& arguments) {
  record({"run", program, arguments});
}

void FakeShell::reveal(const std::string& folder, const std::vector<std::string>& items) {
  record({"reveal", folder, items});
}

std::vector<FakeShell::Request> FakeShell::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeShell::fail_with(std::optional<platform::ShellError> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

void FakeShell::record(Request request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  if (failure_) throw *failure_;
}

}  // namespace norve::testing
