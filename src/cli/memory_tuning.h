// Process-wide memory settings for the long commands of pelmora-cli.
#pragma once

namespace pelmora::cli {

// An analysis makes and frees pixel buffers of the same few sizes for every candidate. Keeping
// freed memory in the process (instead of mapping fresh pages from the system each time, which
// are then faulted in and zeroed) saves a tenth of an analysis on a 1280 x 960 picture.
void KeepFreedMemory();

}  // namespace pelmora::cli
