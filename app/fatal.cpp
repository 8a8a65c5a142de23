/*
 * Builds the whole panic report as one string and writes it with a single fwrite, flushing stderr
 * so it appears before any exit. fatal also flushes stdout and then calls _Exit, which skips
 * destructors and atexit handlers.
 */
#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norve {

void report_panic(std::string_view message, std::source_location where, std::string_view thread) {
  std::string report = "thread '" + std::string(thread) + "' panicked at " + where.file_name() +
                       ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                       ":\n" + std::string(message) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view message, std::source_location where, std::string_view thread) {
  report_panic(message, where, thread);
  std::fflush(stdout);
  std::_Exit(kFatalExitStatus);
}

}  // namespace norve
