#pragma once
// The one answer to one call. A Responder sends exactly one CallReply: the
// first reply wins, later ones are ignored, and a Responder destroyed without
// having replied sends an error so that no page promise is left pending.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/call.hpp"

namespace norve {

class Responder {
 public:
  using Sink = std::function<void(CallReply)>;

  Responder() = default;
  explicit Responder(Sink sink, std::string command = {});
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // Safe from any thread. Returns false when a reply was already sent.
  bool reply(CallReply reply);
  bool resolve(const Json& value) { return reply(CallReply::json(value)); }
  bool reject(std::string_view message) { return reply(CallReply::error(message)); }
  bool pending() const;
  // Gives up the call without any reply (a call that must go unanswered).
  void abandon();

 private:
  struct State {
    Sink sink;
    std::string command;
    std::atomic<bool> done{false};
  };
  void drop();
  std::unique_ptr<State> state_;
};

}  // namespace norve
