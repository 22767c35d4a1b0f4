// Vector kernels of TpelDCT. Each performs the same operations in the same order as the plain
// path, lane by lane, so its results are bit-identical; the AVX2 ones are compiled for that
// target alone and only called after the processor reported it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora::jpeg {

void ForwardDctSse2(const float* multipliers, const uint8_t* samples, ptrdiff_t stride,
                    int16_t* out);
void ForwardDctAvx2(const float* multipliers, const uint8_t* samples, ptrdiff_t stride,
                    int16_t* out);
// The two halves of the forward kernels: the transform's float outputs before the multiply, and
// the multiply and rounding the kernels end with.
void ForwardOutputsSse2(const uint8_t* samples, ptrdiff_t stride, float* outputs);
void QuantiseSse2(const float* multipliers, const float* outputs, int16_t* out);
void ForwardOutputsAvx2(const uint8_t* samples, ptrdiff_t stride, float* outputs);
void QuantiseAvx2(const float* multipliers, const float* outputs, int16_t* out);
void InverseDctAvx2(const int32_t* multipliers, const int16_t* coef, uint8_t* samples,
                    ptrdiff_t stride);

}  // namespace pelmora::jpeg
