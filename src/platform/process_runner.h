// Starting a program as a child process without a shell, checking on it without blocking,
// waiting for it with a time limit, and ending it with everything it started. The argument
// vector goes to posix_spawnp as it stands: nothing in it is split, expanded or interpreted.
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
  // The first start makes this process a child subreaper: descendants whose parent ends are
  // handed to this process instead of init, where EndDescendants finds them. The child's
  // environment carries a mark of this start (kRunMarkVariable) that its descendants inherit.
  int Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  // Started and not yet seen to end.
  bool Running() const { return pid_ > 0; }
  // The process id while it runs, -1 otherwise.
  pid_t Id() const { return pid_; }
  // Checks without blocking whether the child has ended; true once it has.
  bool Poll();
  // Ends the child and its process group at once (SIGKILL) and reaps it.
  void Kill();
  // Ends what the last start left behind once its child has ended or been killed: the rest of
  // its process group, and every descendant that left the group (setsid) and was handed to
  // this process, recognised by the mark in its environment. Children that ended by
  // themselves and that no ChildProcess waits for are reaped. A descendant that replaced its
  // whole environment cannot be told apart and is left alone.
  void EndDescendants();

  bool Exited() const { return ended_; }
  // The exit status of a child that ended by itself; -1 when it was ended by a signal.
  int ExitCode() const { return exitCode_; }
  // The signal that ended the child, 0 when it exited by itself.
  int TermSignal() const { return termSignal_; }

 private:
  void Record(int status);

  pid_t pid_ = -1;
  pid_t group_ = -1;  // the process group of the last start, kept after the child is reaped
  std::string mark_;  // the environment entry of the last start
  bool ended_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
};

// The environment variable whose value marks the descendants of one start.
inline constexpr const char* kRunMarkVariable = "PELMORA_RUN";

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
