// What the program started or made that must not outlive it when a signal ends it at once: the
// process groups of running children, and private folders (the work folder of an analysis, the
// scratch folder of a safe write). Normal code registers and unregisters them; a signal handler
// calls CleanUpAfterSignal, which uses only async-signal-safe system calls and fixed storage
// (no allocation, no locks), so it may run at any moment of the main thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace pelmora {

// A folder to remove after a signal, registered for the life of the object (the object does
// not remove the folder itself). When every slot is taken the folder is simply not registered.
class FolderCleanupMark {
 public:
  explicit FolderCleanupMark(const std::string& folder);
  ~FolderCleanupMark();
  FolderCleanupMark(const FolderCleanupMark&) = delete;
  FolderCleanupMark& operator=(const FolderCleanupMark&) = delete;

 private:
  int slot_ = -1;
};

// A running child that leads its own process group (ChildProcess registers its children).
void RegisterChildGroup(pid_t group);
void UnregisterChildGroup(pid_t group);
bool IsRegisteredChildGroup(pid_t pid);

// Removes a folder with everything in it (a few levels deep at most, which is all the
// program's own folders have). Async-signal-safe; true when nothing is left at path.
bool RemoveFolderTree(const char* path);

// Calls fn(pid, zombie, context) for every child process of this process, read from /proc.
// Async-signal-safe.
void ForEachChildProcess(void (*fn)(pid_t pid, bool zombie, void* context), void* context);

// A step that an interruption must not split (a batch result renamed into place and the journal
// line that records it): while at least one object lives, a handler that asks DeferInterruption
// does not end the program; the last object to end raises the noted signal again. The step is
// short (a rename, an unlink, an fsync), so the program still ends promptly. SIGKILL cannot wait.
class InterruptionDeferral {
 public:
  InterruptionDeferral();
  ~InterruptionDeferral();
  InterruptionDeferral(const InterruptionDeferral&) = delete;
  InterruptionDeferral& operator=(const InterruptionDeferral&) = delete;
};

// For a signal handler: true when a deferral is in force (the signal is noted and the handler
// should return at once). Async-signal-safe.
bool DeferInterruption(int signal);

// The signal handler's part: every registered child group is killed; with endEveryChild, every
// child of this process too (with its group), repeatedly until none is left, so descendants
// handed to this process (it is a child subreaper) go as well; then the registered folders are
// removed. Only a host whose every child is its own may ask for endEveryChild.
void CleanUpAfterSignal(bool endEveryChild);

}  // namespace pelmora
