/*
 * Keeps the one-reply rule: reply flips the done flag atomically so that only the first caller
 * reaches the sink, and drop, run on destruction or move-assignment, sends an error when nothing
 * was sent.
 */
#include "runtime/responder.hpp"

namespace norve {

Responder::Responder(Sink sink, std::string command) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  state_->command = std::move(command);
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  drop();
}

void Responder::drop() {
  if (state_ && !state_->done.load()) {
    reply(CallReply::error("command " + state_->command + " ended without a reply"));
  }
  state_.reset();
}

bool Responder::reply(CallReply reply) {
  if (!state_ || state_->done.exchange(true)) return false;
  if (state_->sink) state_->sink(std::move(reply));
  return true;
}

void Responder::abandon() {
  // Marks the call done without sending, so the destructor adds no error.
  if (state_) state_->done.store(true);
}

bool Responder::pending() const {
  return state_ && !state_->done.load();
}

}  // namespace norve
