#include "platform/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/exit_cleanup.h"
#include "platform/file_util.h"

extern char** environ;

namespace pelmora {

namespace {

// Owns the posix_spawn attribute objects for the duration of one start.
class SpawnSetup {
 public:
  explicit SpawnSetup(const ProcessOptions& options) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (options.discardOutput) {
      posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    // The child starts with no signal blocked and the usual ones at their default action,
    // whatever its host did to its own (a GUI or a test runner may ignore SIGPIPE).
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
      sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Descendants that leave their process group must still be found when a run ends: as a
// subreaper this process becomes their parent when the one they had ends.
void BecomeChildSubreaper() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
}

std::string NewRunMark() {
  static std::atomic<unsigned long> serial{0};
  return std::string(kRunMarkVariable) + "=" + std::to_string(::getpid()) + "." +
         std::to_string(++serial);
}

// The process's environment with `mark` in place of any mark it carries itself.
std::vector<char*> MarkedEnvironment(const std::string& mark) {
  const std::string prefix = std::string(kRunMarkVariable) + "=";
  std::vector<char*> env;
  for (char** entry = environ; entry && *entry; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) env.push_back(*entry);
  env.push_back(const_cast<char*>(mark.c_str()));
  env.push_back(nullptr);
  return env;
}

bool CarriesMark(pid_t pid, const std::string& mark) {
  // A process in the middle of an exec (a converter's "setsid prog &" just as the converter
  // ends) shows an empty environment for a moment: look again before letting it go.
  std::optional<std::string> env;
  for (int look = 0; look < 50; ++look) {
    env = ReadWholeFile("/proc/" + std::to_string(pid) + "/environ");
    if (!env || !env->empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!env) return false;
  for (size_t at = env->find(mark); at != std::string::npos; at = env->find(mark, at + 1)) {
    const bool starts = at == 0 || (*env)[at - 1] == '\0';
    const size_t end = at + mark.size();
    if (starts && (end == env->size() || (*env)[end] == '\0')) return true;
  }
  return false;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
  EndDescendants();
}

int ChildProcess::Start(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (pid_ > 0) return EBUSY;
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  BecomeChildSubreaper();
  std::string mark = NewRunMark();
  std::vector<char*> env = MarkedEnvironment(mark);
  SpawnSetup setup(options);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0].c_str(), setup.actions(), setup.attributes(),
                                args.data(), env.data());
  if (rc != 0) return rc;
  RegisterChildGroup(pid);
  pid_ = pid;
  group_ = pid;
  mark_ = std::move(mark);
  ended_ = false;
  exitCode_ = -1;
  termSignal_ = 0;
  return 0;
}

void ChildProcess::Record(int status) {
  UnregisterChildGroup(pid_);
  pid_ = -1;
  ended_ = true;
  if (WIFEXITED(status)) {
    exitCode_ = WEXITSTATUS(status);
    termSignal_ = 0;
  } else if (WIFSIGNALED(status)) {
    exitCode_ = -1;
    termSignal_ = WTERMSIG(status);
  }
}

bool ChildProcess::Poll() {
  if (pid_ <= 0) return true;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      Record(status);
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    // Reaped elsewhere (SIGCHLD ignored by the host): it has ended, the status is lost.
    UnregisterChildGroup(pid_);
    pid_ = -1;
    ended_ = true;
    return true;
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, 0);
    if (r == pid_) {
      Record(status);
      return;
    }
    if (r < 0 && errno == EINTR) continue;
    UnregisterChildGroup(pid_);
    pid_ = -1;
    ended_ = true;
    return;
  }
}

void ChildProcess::EndDescendants() {
  if (group_ <= 0 || pid_ > 0) return;
  // Members of the group are children here once the child itself has ended: reap them.
  ::kill(-group_, SIGKILL);
  while (::waitpid(-group_, nullptr, 0) > 0 || errno == EINTR) {}
  group_ = -1;
  struct Scan {
    const std::string* mark;
    std::vector<pid_t> marked;
    std::vector<pid_t> zombies;
  } scan{&mark_, {}, {}};
  // Each descendant ended here hands its own children to this process: repeat until a round
  // finds none (bounded, should one keep starting others faster than they are ended).
  for (int round = 0; round < 100; ++round) {
    scan.marked.clear();
    scan.zombies.clear();
    ForEachChildProcess(
        [](pid_t pid, bool zombie, void* context) {
          Scan& s = *static_cast<Scan*>(context);
          if (IsRegisteredChildGroup(pid)) return;
          if (zombie)
            s.zombies.push_back(pid);
          else if (CarriesMark(pid, *s.mark))
            s.marked.push_back(pid);
        },
        &scan);
    for (const pid_t pid : scan.zombies) ::waitpid(pid, nullptr, WNOHANG);
    if (scan.marked.empty()) break;
    for (const pid_t pid : scan.marked) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : scan.marked)
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  }
}

WaitOutcome WaitForProcess(ChildProcess& child, std::chrono::milliseconds limit,
                           const std::function<bool()>& tick) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (child.Poll()) return WaitOutcome::Exited;
    if (tick && !tick()) {
      child.Kill();
      return WaitOutcome::Abandoned;
    }
    if (Clock::now() >= deadline) {
      // It may have finished just now; a result that is there counts.
      if (child.Poll()) return WaitOutcome::Exited;
      child.Kill();
      return WaitOutcome::TimedOut;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

std::string SystemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

}  // namespace pelmora
