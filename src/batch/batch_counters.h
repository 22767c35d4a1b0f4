// The three counters of a batch run and their label texts.
#pragma once

#include <cstdint>
#include <string>

namespace pelmora {

struct BatchCounters {
  int processed = 0;       // files opened and analysed
  int optimized = 0;       // files whose better result was written
  int64_t savedBytes = 0;  // sum of Image1FileSize - BestSize over them
  bool shown = false;      // false after a refresh: the labels read "..."

  // "Processed: " + n, "Optimized: " + n, "Saved: " + S + " MB" with S = round(bytes /
  // 10485.76) / 100 in the shortest decimal form (600 000 + 500 000 bytes: "Saved: 1.05 MB").
  // Before the first file of a run: "Processed: ...", "Optimized: ...", "Saved: ...".
  std::string ProcessedText() const;
  std::string OptimizedText() const;
  std::string SavedText() const;
};

}  // namespace pelmora
