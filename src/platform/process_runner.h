// Starting a program as a child process without a shell, checking on it without blocking,
// waiting for it with a time limit, and ending it. The argument vector goes to posix_spawnp as
// it stands: nothing in it is split, expanded or interpreted.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelmora {

struct ProcessOptions {
  // Standard output and error go to /dev/null (standard input always reads /dev/null, so a
  // program that waits for input ends instead of hanging).
  bool discardOutput = true;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still running is killed and reaped: no process outlives its owner unnoticed.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (searched on PATH when it has no '/') with the arguments argv, in a process
  // group of its own so that Kill reaches the programs it starts. Returns 0, or the errno value
  // that explains why it could not be started (ENOENT, EACCES, ENOEXEC, ...).
  int Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  // Started and not yet seen to end.
  bool Running() const { return pid_ > 0; }
  // Checks without blocking whether the child has ended; true once it has.
  bool Poll();
  // Ends the child and its process group at once (SIGKILL) and reaps it.
  void Kill();

  bool Exited() const { return ended_; }
  // The exit status of a child that ended by itself; -1 when it was ended by a signal.
  int ExitCode() const { return exitCode_; }
  // The signal that ended the child, 0 when it exited by itself.
  int TermSignal() const { return termSignal_; }

 private:
  void Record(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
};

enum class WaitOutcome {
  Exited,     // the child ended by itself
  TimedOut,   // the time limit passed; the child was killed
  Abandoned,  // `tick` asked to stop waiting; the child was killed
};

// Waits for the child, checking it every few milliseconds (the pause grows from 1 to 10 ms).
// Between checks `tick` runs (the host pumps its events there) and returns false to abandon the
// wait. A child that is not running counts as exited.
WaitOutcome WaitForProcess(ChildProcess& child, std::chrono::milliseconds limit,
                           const std::function<bool()>& tick = {});

// The system's text for an errno value ("No such file or directory").
std::string SystemErrorText(int error);

}  // namespace pelmora
