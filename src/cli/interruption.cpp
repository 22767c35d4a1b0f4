#include "cli/interruption.h"

#include <signal.h>
#include <unistd.h>

#include "platform/exit_cleanup.h"

namespace pelmora::cli {

namespace {

volatile sig_atomic_t g_stderrIsTerminal = 0;

void OnInterruption(int signal) {
  // A batch result and its journal line are kept together; the end of that step raises it again.
  if (DeferInterruption(signal)) return;
  // Every child of the command-line program is a converter or something one started.
  CleanUpAfterSignal(/*endEveryChild=*/true);
  // The progress line stays readable above the shell's prompt.
  if (g_stderrIsTerminal) (void)!::write(STDERR_FILENO, "\n", 1);
  ::_exit(128 + signal);
}

}  // namespace

void InstallInterruptionHandlers() {
  g_stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = OnInterruption;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits until the first has finished the clean-up.
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace pelmora::cli
