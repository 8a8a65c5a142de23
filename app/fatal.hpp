#pragma once
// Fatal start-up errors: one report on standard error, exit status 101.
#include <source_location>
#include <string_view>

namespace norve {

inline constexpr int kFatalExitStatus = 101;

// Writes "thread '<thread>' panicked at <file>:<line>:<column>:" and the
// message, then ends the process at once with status 101.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current(),
                        std::string_view thread = "main");

// Writes the report without ending the process.
void report_panic(std::string_view message, std::source_location where, std::string_view thread);

}  // namespace norve
