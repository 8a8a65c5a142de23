#pragma once
// The "shell" command family: open addresses with the system's handlers.
//
//   open {path, with?}  hands the path to the default handler or a named
//                       program once it matches the open rule
// The family's other commands (execute, spawn, stdin_write, kill) have no
// handlers: the permission table refuses them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/json.hpp"
#include "runtime/plugin.hpp"

namespace norve {

// The expression of the default open rule: web, mail and telephone addresses
// with at least two characters after the scheme part.
inline constexpr std::string_view kDefaultShellOpenExpression =
    "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

// The validation that "open" applies, fixed when the family is made.
class ShellOpenRule {
 public:
  // From the family's settings object, member "open": absent, null or true is
  // the default expression; false refuses every call; a string S is the
  // expression "^" + S + "$". Throws std::invalid_argument for an S that does
  // not compile and for any other value.
  static ShellOpenRule from_settings(const Json& settings);

  // Whether calls may open anything at all (the setting is not false).
  bool enabled() const { return compiled_ != nullptr; }
  // The expression as compiled, or "velto^" when the rule is disabled.
  const std::string& expression() const { return expression_; }
  // Whether the expression matches `text`: a search, so only the anchors in
  // the expression fix where the match lies. Always false when disabled and
  // for text that is not UTF-8.
  bool matches(std::string_view text) const;
  // "Scoped command argument at position 0 was found, but failed regex
  // validation {expression}".
  std::string refusal() const;

 private:
  struct Compiled;
  std::string expression_;
  std::shared_ptr<const Compiled> compiled_;
};

// The program that "with" names, looked up after lower-casing the given text,
// or nothing when the text names none of the known programs.
std::optional<std::string> shell_program(std::string_view name);

// The page script that sends clicked new-window links to "open" (unwrapped;
// the bridge wraps family scripts).
std::string shell_link_script();

// `settings` is the plugin's entry of the application's plugin settings.
// Throws std::invalid_argument when its open rule is not valid.
std::shared_ptr<Plugin> make_shell_plugin(const Json& settings);

}  // namespace norve
