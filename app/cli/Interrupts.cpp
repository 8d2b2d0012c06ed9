// The handler does only what is async-signal-safe: unlink, write and _exit.
#include "Interrupts.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "TemporaryFiles.h"

namespace cli {
namespace {

constexpr int kSignalExitBase = 128;

// Whether a progress bar may stand on standard error's line: wiped before the message.
volatile sig_atomic_t errorIsTerminal = 0;
// Set by SIGINT once StopOnInterrupt has been called.
volatile sig_atomic_t stopRequested = 0;

void Say(const char* text) {
  [[maybe_unused]] const ssize_t put = ::write(STDERR_FILENO, text, ::strlen(text));
}

void OnInterrupt(int signal) {
  tape::RemoveTemporariesNow();
  if (errorIsTerminal) Say("\r\033[K");
  Say(signal == SIGINT    ? "tallowin: interrupted (SIGINT); no file was replaced\n"
      : signal == SIGTERM ? "tallowin: terminated (SIGTERM); no file was replaced\n"
                          : "tallowin: hung up (SIGHUP); no file was replaced\n");
  ::_exit(kSignalExitBase + signal);
}

void OnStop(int signal) {
  if (stopRequested) OnInterrupt(signal);
  stopRequested = 1;
}

}  // namespace

void StopOnInterrupt() {
  struct sigaction before {};
  if (::sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read from the device returns at once, and the stop is seen.
  ::sigaction(SIGINT, &action, nullptr);
}

bool StopRequested() {
  return stopRequested != 0;
}

void InstallInterruptHandlers() {
  errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored on the way in stays ignored: nohup's SIGHUP, a background job's SIGINT.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace cli
