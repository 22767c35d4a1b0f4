#include "platform/cpu_features.h"

namespace pelmora {

const CpuFeatures& ProcessorFeatures() {
  static const CpuFeatures features = [] {
    CpuFeatures found;
#if defined(__x86_64__) || defined(__i386__)
    // Other static initialisers may ask before the runtime has filled the model in.
    __builtin_cpu_init();
    found.x86 = true;
    found.ssse3 = __builtin_cpu_supports("ssse3");
    found.avx2 = __builtin_cpu_supports("avx2");
    found.avx512f = __builtin_cpu_supports("avx512f");
    found.avx512bw = __builtin_cpu_supports("avx512bw");
#endif
    return found;
  }();
  return features;
}

}  // namespace pelmora
