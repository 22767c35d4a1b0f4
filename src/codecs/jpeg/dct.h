// TpelDCT: the 8 x 8 transforms of one component. The forward transform is the single-precision
// scaled DCT of Arai, Agui and Nakajima with the quantisation folded into float multipliers; the
// inverse is a 32-bit fixed-point transform whose de-quantisation multipliers carry 12 fraction
// bits. Both have a plain path and vector paths that give the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelmora {

class TpelDCT {
 public:
  // Quantisation table in zigzag order -> multipliers in natural order.
  void SetForwardMultipliers(const uint16_t* zigzagTable);
  void SetInverseMultipliers(const uint16_t* zigzagTable);

  // 8 x 8 samples (rows `stride` bytes apart) -> 64 quantised coefficients, natural order.
  void Forward(const uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) const;
  // Forward in two steps, for a picture written at many qualities (JpegForwardPlan): the 64
  // float outputs of the transform before the multiply by ForwardMultipliers (natural order),
  // then that multiply and the rounding. ForwardOutputs then Quantise gives Forward's bits on
  // every vector path.
  static void ForwardOutputs(const uint8_t* samples, ptrdiff_t stride, float* outputs);
  void Quantise(const float* outputs, int16_t* coefficients) const;
  // 64 quantised coefficients, natural order -> 8 x 8 samples.
  void Inverse(const int16_t* coefficients, uint8_t* samples, ptrdiff_t stride) const;

  // The reference paths, kept callable so that tests can hold the vector paths to them.
  void ForwardPlain(const uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) const;
  void InversePlain(const int16_t* coefficients, uint8_t* samples, ptrdiff_t stride) const;
  static void ForwardOutputsPlain(const uint8_t* samples, ptrdiff_t stride, float* outputs);
  void QuantisePlain(const float* outputs, int16_t* coefficients) const;

  alignas(32) std::array<float, 64> ForwardMultipliers{};
  alignas(32) std::array<int32_t, 64> InverseMultipliers{};
};

}  // namespace pelmora
