/*
 * Builds per-table multipliers for the JPEG forward and inverse DCT and runs both transforms. The
 * forward path is the AAN float flow graph followed by quantisation, which is a single multiply
 * per coefficient. The inverse path is wrapping 32-bit fixed point with 12 fractional bits.
 * SetForwardMultipliers and SetInverseMultipliers must run before Forward, Quantise or Inverse,
 * because those read the multiplier arrays. The multipliers are kept in natural row-major order,
 * while the quantisation table arrives in zigzag order. On x86 the public calls dispatch on
 * VectorLevel to the AVX2 or SSE2 routines, and otherwise use the Plain versions.
 */
#include "codecs/jpeg/dct.h"

#include <algorithm>
#include <cmath>

#include "codecs/jpeg/dct_simd.h"
#include "codecs/jpeg/jpeg_tables.h"
#include "codecs/jpeg/simd_level.h"

namespace pelmora {

namespace {

// a(0) = 1, a(k) = sqrt(2) cos(k pi / 16): the row and column scales of the AAN transform.
double AanScale(int k) {
  // Both k = 0 and k = 4 give 1, since sqrt(2) cos(pi/4) = 1.
  return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * 3.14159265358979323846 / 16.0);
}

}  // namespace

void TpelDCT::SetForwardMultipliers(const uint16_t* zigzagTable) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      const int natural = u * 8 + v;
      const double q = zigzagTable[jpeg::kNaturalToZigzag[natural]];
      // This folds the AAN output scales, the 1/8 normalisation and the division by the quantiser
      // into one factor. For example, u = v = 0 with q = 16 gives 1 / 128.
      ForwardMultipliers[natural] = static_cast<float>(1.0 / (8.0 * AanScale(u) * AanScale(v) * q));
    }
}

void TpelDCT::SetInverseMultipliers(const uint16_t* zigzagTable) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      const int natural = u * 8 + v;
      const float t = static_cast<float>(1.0 / (8.0 * AanScale(u) * AanScale(v)));
      const float q = static_cast<float>(zigzagTable[jpeg::kNaturalToZigzag[natural]]);
      const float product = q * t;  // single precision, as the multipliers are defined
      // The value is scaled by 4096 and rounded half to even. For example, u = v = 0 with q = 16
      // gives t = 0.125 and product 2, so the stored value is 8192.
      InverseMultipliers[natural] = static_cast<int32_t>(std::nearbyint(product * 4096.0f));
    }
}

void TpelDCT::ForwardOutputsPlain(const uint8_t* samples, ptrdiff_t stride, float* ws) {
  // One 1-D pass over 8 values spaced `step` apart in `d`; the AAN flow graph.
  auto pass = [](float* d, int step) {
    const float tmp0 = d[0 * step] + d[7 * step], tmp7 = d[0 * step] - d[7 * step];
    const float tmp1 = d[1 * step] + d[6 * step], tmp6 = d[1 * step] - d[6 * step];
    const float tmp2 = d[2 * step] + d[5 * step], tmp5 = d[2 * step] - d[5 * step];
    const float tmp3 = d[3 * step] + d[4 * step], tmp4 = d[3 * step] - d[4 * step];
    // Even part.
    const float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const float tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    d[0 * step] = tmp10 + tmp11;
    d[4 * step] = tmp10 - tmp11;
    const float z1 = (tmp12 + tmp13) * 0.707106781f;
    d[2 * step] = tmp13 + z1;
    d[6 * step] = tmp13 - z1;
    // Odd part.
    const float o10 = tmp4 + tmp5, o11 = tmp5 + tmp6, o12 = tmp6 + tmp7;
    const float z5 = (o10 - o12) * 0.382683433f;
    const float z2 = 0.541196100f * o10 + z5;
    const float z4 = 1.306562965f * o12 + z5;
    const float z3 = o11 * 0.707106781f;
    const float z11 = tmp7 + z3, z13 = tmp7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[1 * step] = z11 + z4;
    d[7 * step] = z11 - z4;
  };
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) ws[r * 8 + c] = static_cast<float>(samples[r * stride + c] - 128);
  // The outputs still carry the AAN scale factors; QuantisePlain removes them through
  // ForwardMultipliers.
  for (int c = 0; c < 8; ++c) pass(ws + c, 8);  // columns first
  for (int r = 0; r < 8; ++r) pass(ws + r * 8, 1);
}

void TpelDCT::QuantisePlain(const float* ws, int16_t* out) const {
  for (int i = 0; i < 64; ++i) {
    const float scaled = ws[i] * ForwardMultipliers[i];
    const long value = std::lrintf(scaled);  // current rounding mode: to nearest, halves to even
    // Values outside the int16_t range are clamped rather than wrapped.
    out[i] = static_cast<int16_t>(std::clamp<long>(value, -32768, 32767));
  }
}

void TpelDCT::ForwardPlain(const uint8_t* samples, ptrdiff_t stride, int16_t* out) const {
  float ws[64];
  ForwardOutputsPlain(samples, stride, ws);
  QuantisePlain(ws, out);
}

namespace {

// T(x): x / 64 truncated toward zero, on the wrapped 32-bit value.
inline uint32_t T(uint32_t x) { return static_cast<uint32_t>(static_cast<int32_t>(x) / 64); }

constexpr uint32_t kC1 = 35, kC2 = 45, kC3 = 84;
constexpr uint32_t kBias = 526336;  // 128 x 4096 + 2048: level shift and rounding

}  // namespace

void TpelDCT::InversePlain(const int16_t* coef, uint8_t* samples, ptrdiff_t stride) const {
  // 32-bit arithmetic that wraps on overflow (only hostile data gets there), held in uint32_t.
  uint32_t ws[64];
  for (int r = 0; r < 8; ++r) {
    const int16_t* in = coef + r * 8;
    const int32_t* m = InverseMultipliers.data() + r * 8;
    uint32_t X[8];
    for (int k = 0; k < 8; ++k)
      X[k] = static_cast<uint32_t>(static_cast<int32_t>(in[k])) * static_cast<uint32_t>(m[k]);
    uint32_t* out = ws + r * 8;
    // A row with only a DC term gives every output X[0]. The full butterfly would give the same
    // result, since every other term is zero.
    if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
      for (int k = 0; k < 8; ++k) out[k] = X[0];
      continue;
    }
    // Each product is divided by 64 through T, truncating toward zero, so the constants act as
    // fractions with 64 as the denominator.
    const uint32_t F = T((X[1] - X[7]) * kC1);
    const uint32_t G = T((X[5] - X[3]) * kC3);
    const uint32_t H = T((X[2] - X[6]) * kC2);
    const uint32_t I = T((F + G) * kC2);
    const uint32_t J = T((X[1] + X[7] - X[5] - X[3]) * kC2);
    const uint32_t K = X[0] + X[4] + X[2] + X[6] + H;
    const uint32_t A = F + I + X[5] + X[3] + X[1] + X[7] - G;
    const uint32_t L = X[0] - X[4];
    const uint32_t F2 = F + I + J - G;
    const uint32_t P = X[0] + X[4] - X[2] - X[6] - H;
    out[0] = K + A;
    out[1] = L + H + F2;
    out[2] = L + I + J - H;
    out[3] = P + I;
    out[4] = P - I;
    out[5] = L - H - I - J;
    out[6] = L + H - F2;
    out[7] = K - A;
  }
  // Dividing by 4096 truncates toward zero. For an all-zero block every value is kBias, and 526336
  // / 4096 = 128.5 becomes 128.
  auto sample = [](uint32_t v) -> uint8_t {
    const int32_t s = static_cast<int32_t>(v) / 4096;
    return static_cast<uint8_t>(std::clamp(s, 0, 255));
  };
  for (int col = 0; col < 8; ++col) {
    // Rows of ws are named in butterfly order: a is row 0, e row 1, c row 2, g row 3, b row 4, f
    // row 5, d row 6 and h row 7.
    const uint32_t a = ws[0 * 8 + col], e = ws[1 * 8 + col], c = ws[2 * 8 + col],
                   g = ws[3 * 8 + col], b = ws[4 * 8 + col], f = ws[5 * 8 + col],
                   d = ws[6 * 8 + col], h = ws[7 * 8 + col];
    const uint32_t l = T((e - h) * kC1);
    const uint32_t m = T((f - g) * kC3);
    const uint32_t o = T((c - d) * kC2);
    const uint32_t t = T((l + m) * kC2);
    const uint32_t u = T((e + h - f - g) * kC2);
    // kBias sits in both w and V, and each output uses exactly one of them, so every sample gets
    // the level shift and rounding term once.
    const uint32_t w = a + b + kBias;
    const uint32_t C = c + d + o;
    const uint32_t F = f + l + t + g + e + h - m;
    const uint32_t V = kBias + a - b;
    const uint32_t L = l + t + u - m;
    samples[0 * stride + col] = sample(w + C + F);
    samples[1 * stride + col] = sample(V + o + L);
    samples[2 * stride + col] = sample(V + t + u - o);
    samples[3 * stride + col] = sample(w + t - C);
    samples[4 * stride + col] = sample(w - C - t);
    samples[5 * stride + col] = sample(V - o - t - u);
    samples[6 * stride + col] = sample(V + o - L);
    samples[7 * stride + col] = sample(w + C - F);
  }
}

void TpelDCT::Forward(const uint8_t* samples, ptrdiff_t stride, int16_t* out) const {
#if defined(__x86_64__) || defined(__i386__)
  // AVX2 is preferred, then SSE2, with the plain float path as the fallback; all three use the
  // same ForwardMultipliers.
  if (jpeg::VectorLevel() >= 2)
    return jpeg::ForwardDctAvx2(ForwardMultipliers.data(), samples, stride, out);
  if (jpeg::VectorLevel() >= 1)
    return jpeg::ForwardDctSse2(ForwardMultipliers.data(), samples, stride, out);
#endif
  ForwardPlain(samples, stride, out);
}

void TpelDCT::ForwardOutputs(const uint8_t* samples, ptrdiff_t stride, float* outputs) {
#if defined(__x86_64__) || defined(__i386__)
  // This uses the same dispatch as Forward, but stops before quantisation and leaves the scaled
  // float outputs.
  if (jpeg::VectorLevel() >= 2) return jpeg::ForwardOutputsAvx2(samples, stride, outputs);
  if (jpeg::VectorLevel() >= 1) return jpeg::ForwardOutputsSse2(samples, stride, outputs);
#endif
  ForwardOutputsPlain(samples, stride, outputs);
}

void TpelDCT::Quantise(const float* outputs, int16_t* out) const {
#if defined(__x86_64__) || defined(__i386__)
  if (jpeg::VectorLevel() >= 2) return jpeg::QuantiseAvx2(ForwardMultipliers.data(), outputs, out);
  if (jpeg::VectorLevel() >= 1) return jpeg::QuantiseSse2(ForwardMultipliers.data(), outputs, out);
#endif
  QuantisePlain(outputs, out);
}

void TpelDCT::Inverse(const int16_t* coef, uint8_t* samples, ptrdiff_t stride) const {
#if defined(__x86_64__) || defined(__i386__)
  // Inverse has no SSE2 variant, so any level below 2 uses InversePlain.
  if (jpeg::VectorLevel() >= 2)
    return jpeg::InverseDctAvx2(InverseMultipliers.data(), coef, samples, stride);
#endif
  InversePlain(coef, samples, stride);
}

}  // namespace pelmora
