// Ctrl-C, SIGTERM and SIGHUP end pelmora-cli at once and cleanly: the running converter and
// everything it started are killed, the work folder and any half-written scratch file are
// removed, and the program exits with 128 + the signal's number (130, 143, 129).
#pragma once

namespace pelmora::cli {

void InstallInterruptionHandlers();

}  // namespace pelmora::cli
