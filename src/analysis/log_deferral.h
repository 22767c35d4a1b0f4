// Keeping the lines of "BestStat.log" and "Errors.log" back on one thread. A batch analyses
// several files at once; each worker keeps what its file's analysis logs, and the batch writes
// it when the file's row is committed, in list order (deferred_logs.h), so both logs read as
// after a serial run (and "BestStat.log", rewritten as a whole for each entry, is never written
// by two threads). The logs ask here before writing, so this file knows neither of them.
#pragma once

#include <string>
#include <vector>

namespace pelmora {

struct DeferredLogEntry {
  bool bestStat = false;  // a "BestStat.log" entry (key, value); else an "Errors.log" line
  std::string key;
  std::string value;  // the best choice's name, or the whole error line
};

// While one lives, the logging calls of the constructing thread keep their entries in it.
class LogDeferral {
 public:
  LogDeferral();
  ~LogDeferral();
  LogDeferral(const LogDeferral&) = delete;
  LogDeferral& operator=(const LogDeferral&) = delete;

  // The entries kept so far, in the order they came; the deferral starts empty again.
  std::vector<DeferredLogEntry> Take();

 private:
  friend bool KeepForLater(DeferredLogEntry entry);
  std::vector<DeferredLogEntry> entries_;
  LogDeferral* previous_;
};

// True when a deferral on this thread took the entry (the caller writes nothing).
bool KeepForLater(DeferredLogEntry entry);

}  // namespace pelmora
