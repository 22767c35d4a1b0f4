#include "cli/memory_tuning.h"

#include <malloc.h>

namespace pelmora::cli {

void KeepFreedMemory() {
#ifdef M_MMAP_THRESHOLD
  // The largest threshold the allocator takes (32 MiB on 64-bit systems); bigger blocks are
  // still mapped and unmapped one by one.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace pelmora::cli
