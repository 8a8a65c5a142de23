#include "plugins/shell/shell.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "bridge/script_builder.hpp"
#include "bridge/scripts/embedded.hpp"
#include "runtime/app.hpp"
#include "runtime/args.hpp"

namespace norve {

namespace {

// Unicode letters, marks, decimal digits and connector punctuation: what a
// word character is in the open rule. PCRE2's own \w in UCP mode is letters,
// all numbers and "_" only, so the expression's \w and \W are spelt out.
constexpr std::string_view kWordMembers = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";

// The expression with every \w and \W outside \Q...\E written as explicit
// classes. Inside a class, \w becomes the members; \W is left to PCRE2, since
// a class cannot hold the complement of a union.
std::string spell_out_word_classes(std::string_view expression) {
  std::string out;
  out.reserve(expression.size() + 32);
  bool in_class = false;
  bool quoting = false;
  for (size_t i = 0; i < expression.size(); ++i) {
    char c = expression[i];
    if (quoting) {
      if (c == '\\' && i + 1 < expression.size() && expression[i + 1] == 'E') {
        quoting = false;
        out += "\\E";
        ++i;
      } else {
        out += c;
      }
      continue;
    }
    if (c == '\\' && i + 1 < expression.size()) {
      char next = expression[i + 1];
      ++i;
      if (next == 'Q') {
        quoting = true;
        out += "\\Q";
      } else if (next == 'w') {
        if (in_class) {
          out += kWordMembers;
        } else {
          out += '[';
          out += kWordMembers;
          out += ']';
        }
      } else if (next == 'W' && !in_class) {
        out += "[^";
        out += kWordMembers;
        out += ']';
      } else if (next == 'c' && i + 1 < expression.size()) {
        // \cX: X is taken literally, whatever it is.
        out += "\\c";
        out += expression[++i];
      } else {
        out += '\\';
        out += next;
      }
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      // "^" and then "]" right after the opening bracket are members.
      if (i + 1 < expression.size() && expression[i + 1] == '^') out += expression[++i];
      if (i + 1 < expression.size() && expression[i + 1] == ']') out += expression[++i];
      continue;
    }
    if (in_class && c == '[' && i + 1 < expression.size() && expression[i + 1] == ':') {
      // A POSIX class such as [:alpha:] inside the class.
      size_t end = expression.find(":]", i + 2);
      if (end != std::string_view::npos) {
        out.append(expression.substr(i, end + 2 - i));
        i = end + 1;
        continue;
      }
    }
    if (in_class && c == ']') in_class = false;
    out += c;
  }
  return out;
}

std::string pcre2_message(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
}

using CodePtr = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;

// Compiles with UTF and UCP, "." stopping only at a line feed and "$" only at
// the very end. Throws std::invalid_argument naming `shown` on failure.
CodePtr compile(const std::string& expression, const std::string& shown) {
  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  if (!context) throw std::runtime_error("out of memory compiling the shell open rule");
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, context.get());
  if (!code) {
    throw std::invalid_argument("the shell open rule \"" + shown +
                                "\" is not a valid regular expression: " + pcre2_message(error) +
                                " at offset " + std::to_string(offset));
  }
  return CodePtr(code, &pcre2_code_free);
}

// ASCII lower case; the Kelvin sign (U+212A) lower-cases to "k", the only
// character outside ASCII whose lower case is an ASCII letter, so it is
// mapped too.
std::string lower_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xE2 && text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

struct ShellOpenRule::Compiled {
  CodePtr code{nullptr, &pcre2_code_free};
};

ShellOpenRule ShellOpenRule::from_settings(const Json& settings) {
  const Json* open = nullptr;
  if (settings.is_object()) {
    auto it = settings.find("open");
    if (it != settings.end()) open = &*it;
  } else if (!settings.is_null()) {
    throw std::invalid_argument("the shell plugin settings must be an object, not " +
                                settings.dump());
  }
  ShellOpenRule rule;
  if (open && open->is_boolean() && !open->get<bool>()) {
    rule.expression_ = "velto^";
    return rule;
  }
  if (!open || open->is_null() || open->is_boolean()) {
    rule.expression_ = std::string(kDefaultShellOpenExpression);
  } else if (open->is_string()) {
    rule.expression_ = "^" + open->get<std::string>() + "$";
  } else {
    throw std::invalid_argument(
        "the shell open rule must be true, false or a regular expression, not " + open->dump());
  }
  // The expression as written is compiled first, so that errors point into
  // the text the configuration holds.
  compile(rule.expression_, rule.expression_);
  auto compiled = std::make_shared<Compiled>();
  compiled->code = compile(spell_out_word_classes(rule.expression_), rule.expression_);
  rule.compiled_ = std::move(compiled);
  return rule;
}

bool ShellOpenRule::matches(std::string_view text) const {
  if (!compiled_) return false;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(compiled_->code.get(), nullptr), &pcre2_match_data_free);
  if (!data) return false;
  int rc = pcre2_match(compiled_->code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                       text.size(), 0, 0, data.get(), nullptr);
  return rc >= 0;
}

std::string ShellOpenRule::refusal() const {
  return "Scoped command argument at position 0 was found, but failed regex validation " +
         expression_;
}

std::optional<std::string> shell_program(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kPrograms[] = {
      {"open", "open"},
      {"start", "start"},
      {"xdg-open", "xdg-open"},
      {"gio", "gio"},
      {"gnome-open", "gnome-open"},
      {"kde-open", "kde-open"},
      {"wslview", "wslview"},
      {"firefox", "firefox"},
      {"chrome", "google-chrome"},
      {"google chrome", "google-chrome"},
      {"chromium", "chromium"},
      {"safari", "safari"},
  };
  std::string lowered = lower_case(name);
  for (const auto& [accepted, program] : kPrograms)
    if (lowered == accepted) return std::string(program);
  return std::nullopt;
}

std::string shell_link_script() {
  return fill_template(scripts::shell_links,
                       {{"prefixes", Json::array({"http://", "https://", "mailto:", "tel:"})},
                        {"command", "plugin:shell|open"}});
}

std::shared_ptr<Plugin> make_shell_plugin(const Json& settings) {
  auto rule = std::make_shared<const ShellOpenRule>(ShellOpenRule::from_settings(settings));
  auto table = std::make_shared<CommandTable>("shell", shell_link_script());
  table->on("open", [rule](Invocation& inv) {
    Args args(inv.call.body, inv.command);
    auto path = args.get<std::string>("path");
    std::optional<std::string> program;
    if (auto with = args.get_optional<std::string>("with")) {
      program = shell_program(*with);
      if (!program) throw args.error("with", "unknown program " + *with);
    }
    if (!rule->enabled()) {
      std::fprintf(stderr,
                   "warning: open() command called but the plugin configuration denies calls "
                   "from JavaScript; set `velto.conf.json > plugins > shell > open` to true or "
                   "a validation regex string\n");
      inv.responder.reject(rule->refusal());
      return;
    }
    if (!rule->matches(path)) {
      inv.responder.reject(rule->refusal());
      return;
    }
    answer_on_worker(inv, [path = std::move(path), program = std::move(program)](
                              App& app, Responder& responder) {
      try {
        auto& shell = app.platform().shell();
        if (program) {
          shell.run(*program, {path});
        } else {
          shell.open(path);
        }
        responder.resolve(nullptr);
      } catch (const std::exception& e) {
        responder.reject(std::string("Scoped shell IO error: ") + e.what());
      }
    });
  });
  return table;
}

}  // namespace norve
