/*
 * Runs a context-building function on a separate pthread with an enlarged stack and returns its
 * result. The Job passes the function to run_job, which names the thread, calls the function and
 * either stores the result or reports the exception. The Job can sit on the caller's stack because
 * the caller joins the thread before returning. After the join, the caller either moves the result
 * out or exits with the fatal status.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "app/fatal.hpp"

namespace norve {

namespace {

struct Job {
  const std::function<AppContext()>* build;
  std::optional<AppContext> result;
};

void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  char name[16];
  std::strncpy(name, kContextThreadName, sizeof name - 1);
  // strncpy leaves a truncated copy unterminated, so the last byte is set by hand to keep the name
  // within 16 bytes.
  name[sizeof name - 1] = '\0';
  pthread_setname_np(pthread_self(), name);
  try {
    job->result = (*job->build)();
  } catch (const std::exception& e) {
    report_panic(e.what(), std::source_location::current(), kContextThreadName);
  } catch (...) {
    report_panic("unknown error", std::source_location::current(), kContextThreadName);
  }
  return nullptr;
}

}  // namespace

AppContext build_context_on_thread(const std::function<AppContext()>& build) {
  Job job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc) +
          " (os error " + std::to_string(rc) + ")");
  }
  pthread_join(thread, nullptr);
  // An empty result means run_job caught an exception and already printed the panic report; only
  // this summary line is added.
  if (!job.result) {
    std::fputs("the generated Velto `Context` panicked during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
  }
  return std::move(*job.result);
}

}  // namespace norve
