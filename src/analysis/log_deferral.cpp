/*
 * Keeps a per-thread stack of deferrals. Each new one becomes current and restores the one it
 * replaced when destroyed, so an inner deferral catches entries until it ends.
 */
#include "analysis/log_deferral.h"

#include <utility>

namespace pelmora {

namespace {
thread_local LogDeferral* t_deferral = nullptr;
}  // namespace

LogDeferral::LogDeferral() : previous_(t_deferral) { t_deferral = this; }

LogDeferral::~LogDeferral() { t_deferral = previous_; }

std::vector<DeferredLogEntry> LogDeferral::Take() { return std::exchange(entries_, {}); }

bool KeepForLater(DeferredLogEntry entry) {
  if (!t_deferral) return false;
  t_deferral->entries_.push_back(std::move(entry));
  return true;
}

}  // namespace pelmora
