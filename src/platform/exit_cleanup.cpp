#include "platform/exit_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace pelmora {

namespace {

// Enough for one converter per worker and a work folder per batch file in progress.
constexpr int kGroupSlots = 256;
constexpr int kFolderSlots = 128;

enum FolderState : int { kFree = 0, kFilling = 1, kReady = 2 };

struct FolderSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

std::atomic<pid_t> g_groups[kGroupSlots];
std::atomic<int> g_deferrals{0};
std::atomic<int> g_deferredSignal{0};
FolderSlot g_folders[kFolderSlots];

// The record layout the getdents64 system call fills in.
struct DirectoryEntry {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls fn(name) for every entry of the open folder; returns false when reading failed.
template <typename Fn>
bool ForEachEntry(int folder, Fn&& fn) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (long at = 0; at < n;) {
      const DirectoryEntry* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
      if (!IsDotOrDotDot(entry->name)) fn(entry->name);
      at += entry->length;
    }
  }
}

// Removes the folder `name` (relative to `parent`) and what it holds, `depth` levels of
// sub-folders at most. Entries removed while the folder is read may hide others from that
// pass, so passes repeat until one removes nothing.
bool RemoveTreeAt(int parent, const char* name, int depth) {
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOENT) return true;
    // Not a folder: a file (or link) in its place goes the ordinary way.
    return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
  }
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    ::lseek(folder, 0, SEEK_SET);
    ForEachEntry(folder, [&](const char* entry) {
      if (::unlinkat(folder, entry, 0) == 0) {
        removed = true;
      } else if (errno == EISDIR && depth > 0 && RemoveTreeAt(folder, entry, depth - 1)) {
        removed = true;
      }
    });
    if (!removed) break;
  }
  ::close(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Reads a decimal number at text; moves text past it.
long ParseDecimal(const char*& text, const char* end) {
  long value = 0;
  while (text < end && *text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return value;
}

void Pause(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

}  // namespace

FolderCleanupMark::FolderCleanupMark(const std::string& folder) {
  if (folder.empty() || folder.size() >= PATH_MAX) return;
  for (int i = 0; i < kFolderSlots; ++i) {
    int expected = kFree;
    if (!g_folders[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_folders[i].path, folder.c_str(), folder.size() + 1);
    g_folders[i].state.store(kReady, std::memory_order_release);
    slot_ = i;
    return;
  }
}

FolderCleanupMark::~FolderCleanupMark() {
  if (slot_ >= 0) g_folders[slot_].state.store(kFree, std::memory_order_release);
}

void RegisterChildGroup(pid_t group) {
  for (std::atomic<pid_t>& slot : g_groups) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, group)) return;
  }
}

void UnregisterChildGroup(pid_t group) {
  for (std::atomic<pid_t>& slot : g_groups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

bool IsRegisteredChildGroup(pid_t pid) {
  for (const std::atomic<pid_t>& slot : g_groups)
    if (pid > 0 && slot.load() == pid) return true;
  return false;
}

bool RemoveFolderTree(const char* path) {
  if (!path || !*path) return false;
  return RemoveTreeAt(AT_FDCWD, path, 4);
}

void ForEachChildProcess(void (*fn)(pid_t pid, bool zombie, void* context), void* context) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  const pid_t self = ::getpid();
  ForEachEntry(proc, [&](const char* name) {
    if (name[0] < '1' || name[0] > '9') return;
    char path[64] = "/proc/";
    size_t length = 6;
    for (const char* c = name; *c && length < sizeof path - 6; ++c) path[length++] = *c;
    std::memcpy(path + length, "/stat", 6);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    char stat[512];
    const ssize_t n = ::read(file, stat, sizeof stat);
    ::close(file);
    if (n <= 0) return;
    // "pid (command) state ppid ...": the command may hold ')' itself, so the last one counts.
    const char* end = stat + n;
    const char* close = nullptr;
    for (const char* c = stat; c < end; ++c)
      if (*c == ')') close = c;
    if (!close || end - close < 5) return;
    const char state = close[2];
    const char* at = close + 4;
    const long parent = ParseDecimal(at, end);
    if (parent != self) return;
    const char* digits = name;
    const long pid = ParseDecimal(digits, name + std::strlen(name));
    fn(static_cast<pid_t>(pid), state == 'Z', context);
  });
  ::close(proc);
}

InterruptionDeferral::InterruptionDeferral() { g_deferrals.fetch_add(1); }

InterruptionDeferral::~InterruptionDeferral() {
  // The handler notes the signal before it looks at the count, and this looks at the signal
  // after lowering the count: a signal is either handled at once or seen here.
  if (g_deferrals.fetch_sub(1) == 1) {
    const int signal = g_deferredSignal.exchange(0);
    if (signal != 0) ::raise(signal);
  }
}

bool DeferInterruption(int signal) {
  g_deferredSignal.store(signal);
  if (g_deferrals.load() > 0) return true;
  g_deferredSignal.store(0);
  return false;
}

void CleanUpAfterSignal(bool endEveryChild) {
  for (std::atomic<pid_t>& slot : g_groups) {
    const pid_t group = slot.load();
    if (group <= 0) continue;
    ::kill(-group, SIGKILL);
    ::kill(group, SIGKILL);
  }
  if (endEveryChild) {
    // Each ended child hands its own children to this process; a few rounds end them all.
    for (int round = 0; round < 500; ++round) {
      int found = 0;
      ForEachChildProcess(
          [](pid_t pid, bool zombie, void* count) {
            ++*static_cast<int*>(count);
            if (zombie) return;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
          },
          &found);
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
      if (found == 0) break;
      Pause(2'000'000);
    }
  }
  for (FolderSlot& slot : g_folders)
    if (slot.state.load(std::memory_order_acquire) == kReady) RemoveFolderTree(slot.path);
}

}  // namespace pelmora
