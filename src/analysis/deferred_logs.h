// Writing the log entries a deferral kept (log_deferral.h) once the batch commits the file's row.
#pragma once

#include <vector>

#include "analysis/log_deferral.h"

namespace pelmora {

// Writes the entries to the logs as the logging calls would have written them.
void WriteDeferredLogs(const std::vector<DeferredLogEntry>& entries);

}  // namespace pelmora
