/*
 * Replays kept entries in order: best statistics by key, everything else as finished error-log
 * lines.
 */
#include "analysis/deferred_logs.h"

#include "analysis/best_stat_log.h"
#include "analysis/error_log.h"

namespace pelmora {

void WriteDeferredLogs(const std::vector<DeferredLogEntry>& entries) {
  for (const DeferredLogEntry& entry : entries) {
    if (entry.bestStat)
      WriteBestStat(entry.key, entry.value);
    else
      AppendErrorLogLine(entry.value);
  }
}

}  // namespace pelmora
