/*
 * Picks the highest vector level the processor allows once, at start-up; callers may lower the
 * active level but never raise it past that.
 */
#include "codecs/jpeg/simd_level.h"

#include <algorithm>

#include "platform/cpu_features.h"

namespace pelmora::jpeg {

namespace {

int DetectLevel() {
  const CpuFeatures& cpu = ProcessorFeatures();
  if (!cpu.x86) return 0;
  return cpu.avx2 && cpu.ssse3 ? 2 : 1;
}

const int g_maxLevel = DetectLevel();
int g_level = g_maxLevel;

}  // namespace

int VectorLevel() { return g_level; }
// For example, 5 on a machine whose maximum is 1 gives 1, and -1 gives 0.
void SetVectorLevel(int level) { g_level = std::clamp(level, 0, g_maxLevel); }
int MaxVectorLevel() { return g_maxLevel; }

}  // namespace pelmora::jpeg
