#include "codecs/jpeg/simd_level.h"

#include <algorithm>

namespace pelmora::jpeg {

namespace {

int DetectLevel() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3")) return 2;
  return 1;
#else
  return 0;
#endif
}

const int g_maxLevel = DetectLevel();
int g_level = g_maxLevel;

}  // namespace

int VectorLevel() { return g_level; }
void SetVectorLevel(int level) { g_level = std::clamp(level, 0, g_maxLevel); }
int MaxVectorLevel() { return g_maxLevel; }

}  // namespace pelmora::jpeg
