// What the processor offers beyond the baseline, probed once for every vector path of the
// program (the JPEG kernels, the difference sums of the similarity measure).
#pragma once

namespace pelmora {

struct CpuFeatures {
  bool x86 = false;  // x86 or x86-64: SSE2 is part of the baseline
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512f = false;
  bool avx512bw = false;
};

// Safe to call during static initialisation.
const CpuFeatures& ProcessorFeatures();

}  // namespace pelmora
