// A step that a signal must not split (a batch result renamed into place and its journal line):
// the signal waits until the outermost step ends, and then ends the program as it would have.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/exit_cleanup.h"

namespace pelmora {
namespace {

void OnSignal(int signal) {
  if (DeferInterruption(signal)) return;
  ::_exit(100 + signal);
}

// Runs `steps` nested steps in a child, with SIGTERM raised inside the innermost; the child
// writes a mark as each step ends. What it wrote and how it ended.
struct Outcome {
  std::string marks;
  int status = -1;
};

void Nested(int depth, int fd) {
  if (depth == 0) {
    ::raise(SIGTERM);
    (void)!::write(fd, "i", 1);  // still running after the signal
    return;
  }
  {
    const InterruptionDeferral step;
    Nested(depth - 1, fd);
  }
  (void)!::write(fd, "s", 1);  // a step ended and the program goes on
}

Outcome RunSteps(int steps) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    Nested(steps, fds[1]);
    (void)!::write(fds[1], "e", 1);
    ::_exit(0);
  }
  ::close(fds[1]);
  Outcome outcome;
  char buffer[64];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) outcome.marks.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(InterruptionDeferral, TheSignalWaitsForTheOutermostStepAndThenEndsTheProgram) {
  struct Case {
    int steps;
    const char* marks;
  };
  const Case cases[] = {
      {0, ""},    // no step: the signal ends the program at once
      {1, "i"},   // the step finishes, nothing after it runs
      {2, "is"},  // the inner step ends, the outer one still holds the signal
      {3, "iss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const Outcome outcome = RunSteps(c.steps);
    EXPECT_EQ(outcome.marks, c.marks);
    EXPECT_EQ(outcome.status, 100 + SIGTERM);
  }
}

}  // namespace
}  // namespace pelmora
