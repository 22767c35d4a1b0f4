/*
 * Computes the mean SSIM of two 24-bit pictures in one streaming pass over their rows. Each added
 * row pair becomes luma in a ring that holds the last 11 rows. From the 11th row on, the ring's
 * middle row is filtered, first down the columns into five planes and then along the row into one
 * index per position, and the row's sum of indices is added to a running total. The plain and
 * vector kernels all compile the same inline bodies, and the constructor picks one set for the
 * whole pass. StructuralSimilarity converts other depths to 24 bits, feeds every stored row and
 * rounds the mean.
 */
#include "analysis/structural_similarity.h"

#include <array>
#include <cmath>
#include <memory>

#include "platform/bitmap_convert.h"
#include "platform/cpu_features.h"

namespace pelmora {

namespace {

// vertical_ holds these five planes plus one more row of `width` values for the per-position
// indices, so it is sized kPlanes + 1 rows.
constexpr int kPlanes = 5;  // filtered x, y, x², y², xy
constexpr double kDataRange = 255.0;
// C1 and C2 keep each ratio finite where means and variances are zero: two flat black windows give
// (C1·C2)/(C1·C2) = 1.
constexpr double kC1 = (0.01 * kDataRange) * (0.01 * kDataRange);
constexpr double kC2 = (0.03 * kDataRange) * (0.03 * kDataRange);

// The Gaussian weights of sigma 1.5 for offsets -5..5, normalised to sum 1.
const std::array<double, kSsimWindow>& Weights() {
  // Built once, on the first call, as a static local. Before normalising, the centre weight is
  // exp(0) = 1 and offset ±5 gives exp(-25/4.5), about 0.0039.
  static const std::array<double, kSsimWindow> weights = [] {
    constexpr double sigma = 1.5;
    std::array<double, kSsimWindow> w{};
    double sum = 0;
    for (int i = 0; i < kSsimWindow; ++i) {
      const double x = i - kSsimRadius;
      w[static_cast<size_t>(i)] = std::exp(-0.5 / (sigma * sigma) * x * x);
      sum += w[static_cast<size_t>(i)];
    }
    // Dividing by the sum makes the weights add to 1, so a flat picture's filtered mean equals its
    // pixel value.
    for (double& v : w) v /= sum;
    return w;
  }();
  return weights;
}

// The loops below are written so that the compiler turns them into packed arithmetic; each
// result is computed by the same operations in the same order on every path, and the build
// forbids contracting a multiply and an add into one rounding (-ffp-contract=off), so every path
// gives the same bits.
__attribute__((always_inline)) inline void LumaRowBody(const uint8_t* a, double* x, size_t width) {
  // Each pixel's bytes are blue, green, red, so a[3i+2] is red; a pure red pixel (0, 0, 255) gives
  // 0.299 × 255 = 76.245.
  for (size_t i = 0; i < width; ++i)
    x[i] = 0.299 * a[3 * i + 2] + 0.587 * a[3 * i + 1] + 0.114 * a[3 * i];
}

// Down the columns: the planes of the 11 rows filtered into the outputs. The window is
// symmetric: w[5] row 5, plus w[k] (row k + row 10 - k) for k < 5, summed in that order. All 11
// rows are taken for each column at once, so that each output is written once and stays in a
// register while it is summed.
struct ColumnSums {
  double x, y, xx, yy, xy;
};

// a and b are picture x's values in rows k and 10 - k, and c and d are picture y's; adding each
// pair before multiplying costs one multiply by wk per plane.
__attribute__((always_inline)) inline void AddPair(double a, double b, double c, double d,
                                                   double wk, ColumnSums& s) {
  s.x += wk * (a + b);
  s.y += wk * (c + d);
  s.xx += wk * (a * a + b * b);
  s.yy += wk * (c * c + d * d);
  s.xy += wk * (a * c + b * d);
}

__attribute__((always_inline)) inline void VerticalBody(const double* const* xs,
                                                        const double* const* ys, const double* w,
                                                        double* const* out, size_t width) {
  static_assert(kSsimRadius == 5, "the pairs below are written out for a radius of 5");
  // The __restrict outputs are five distinct rows of vertical_, none of them overlapping the ring
  // rows read, which lets the loop be packed.
  double* __restrict ox = out[0];
  double* __restrict oy = out[1];
  double* __restrict oxx = out[2];
  double* __restrict oyy = out[3];
  double* __restrict oxy = out[4];
  const double* __restrict x0 = xs[0];
  const double* __restrict x1 = xs[1];
  const double* __restrict x2 = xs[2];
  const double* __restrict x3 = xs[3];
  const double* __restrict x4 = xs[4];
  const double* __restrict x5 = xs[5];
  const double* __restrict x6 = xs[6];
  const double* __restrict x7 = xs[7];
  const double* __restrict x8 = xs[8];
  const double* __restrict x9 = xs[9];
  const double* __restrict x10 = xs[10];
  const double* __restrict y0 = ys[0];
  const double* __restrict y1 = ys[1];
  const double* __restrict y2 = ys[2];
  const double* __restrict y3 = ys[3];
  const double* __restrict y4 = ys[4];
  const double* __restrict y5 = ys[5];
  const double* __restrict y6 = ys[6];
  const double* __restrict y7 = ys[7];
  const double* __restrict y8 = ys[8];
  const double* __restrict y9 = ys[9];
  const double* __restrict y10 = ys[10];
  const double wm = w[kSsimRadius];
  const double w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
  for (size_t i = 0; i < width; ++i) {
    const double xm = x5[i];
    const double ym = y5[i];
    // Every sum starts from the middle row and then adds pairs 0 to 4, so the order of additions
    // is fixed on every path.
    ColumnSums s{wm * xm, wm * ym, wm * (xm * xm), wm * (ym * ym), wm * (xm * ym)};
    AddPair(x0[i], x10[i], y0[i], y10[i], w0, s);
    AddPair(x1[i], x9[i], y1[i], y9[i], w1, s);
    AddPair(x2[i], x8[i], y2[i], y8[i], w2, s);
    AddPair(x3[i], x7[i], y3[i], y7[i], w3, s);
    AddPair(x4[i], x6[i], y4[i], y6[i], w4, s);
    ox[i] = s.x;
    oy[i] = s.y;
    oxx[i] = s.xx;
    oyy[i] = s.yy;
    oxy[i] = s.xy;
  }
}

__attribute__((always_inline)) inline double IndexAt(double ux, double uy, double uxx, double uyy,
                                                     double uxy) {
  // Population moments taken as E[x²] - E[x]². For identical windows varX = varY = cov, so a1 = b1
  // and a2 = b2, and the index is exactly 1.
  const double varX = uxx - ux * ux;
  const double varY = uyy - uy * uy;
  const double cov = uxy - ux * uy;
  const double a1 = 2.0 * ux * uy + kC1;
  const double a2 = 2.0 * cov + kC2;
  const double b1 = ux * ux + uy * uy + kC1;
  const double b2 = varX + varY + kC2;
  return (a1 * a2) / (b1 * b2);
}

// Along the row, for the `count` columns whose window lies inside: each plane's weighted sum of
// the 11 columns around the position, then the SSIM of each position into s.
__attribute__((always_inline)) inline void HorizontalIndexBody(const double* const* in,
                                                               const double* w,
                                                               double* __restrict s, size_t count) {
  const double* __restrict vx = in[0];
  const double* __restrict vy = in[1];
  const double* __restrict vxx = in[2];
  const double* __restrict vyy = in[3];
  const double* __restrict vxy = in[4];
  for (size_t i = 0; i < count; ++i) {
    // Output i belongs to column i + 5, so a row gives width - 10 indices; a width of 11 gives
    // one, at column 5.
    const size_t m = i + kSsimRadius;
    const double wm = w[kSsimRadius];
    double ux = wm * vx[m], uy = wm * vy[m], uxx = wm * vxx[m], uyy = wm * vyy[m],
           uxy = wm * vxy[m];
    // Columns k and 10 - k pair up in the same order as the rows do in VerticalBody.
    for (int k = 0; k < kSsimRadius; ++k) {
      const size_t low = i + static_cast<size_t>(k);
      const size_t high = i + static_cast<size_t>(kSsimWindow - 1 - k);
      const double wk = w[k];
      ux += wk * (vx[low] + vx[high]);
      uy += wk * (vy[low] + vy[high]);
      uxx += wk * (vxx[low] + vxx[high]);
      uyy += wk * (vyy[low] + vyy[high]);
      uxy += wk * (vxy[low] + vxy[high]);
    }
    s[i] = IndexAt(ux, uy, uxx, uyy, uxy);
  }
}

// The sum of s in four interleaved lanes added at the end (a fixed order).
__attribute__((always_inline)) inline double LaneSum(const double* s, size_t count) {
  double lane[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    lane[0] += s[i];
    lane[1] += s[i + 1];
    lane[2] += s[i + 2];
    lane[3] += s[i + 3];
  }
  // The tail continues the lane pattern. With count 6, s0 to s3 fill the four lanes and then s4
  // goes to lane 0 and s5 to lane 1.
  for (; i < count; ++i) lane[i % 4] += s[i];
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

// The inputs and buffers of one filtered row, passed by reference so that every kernel shares one
// signature.
struct RowWork {
  const double* const* xs;  // kSsimWindow luma rows of each picture, oldest first
  const double* const* ys;
  double* const* vertical;  // kPlanes planes of `width`
  double* index;            // `width` values
  size_t width;
};

// Returns the row's sum of indices, not their mean; FilterMiddleRow counts the positions.
__attribute__((always_inline)) inline double FilterRowBody(const RowWork& work) {
  const double* w = Weights().data();
  // fits_ guarantees width ≥ 11, so this never wraps below zero.
  const size_t count = work.width - 2 * kSsimRadius;
  VerticalBody(work.xs, work.ys, w, work.vertical, work.width);
  HorizontalIndexBody(work.vertical, w, work.index, count);
  return LaneSum(work.index, count);
}

struct Kernels {
  void (*luma)(const uint8_t* a, double* x, size_t width);
  double (*filterRow)(const RowWork& work);
};

void LumaRowPlain(const uint8_t* a, double* x, size_t width) { LumaRowBody(a, x, width); }
double FilterRowPlain(const RowWork& work) { return FilterRowBody(work); }
constexpr Kernels kPlainKernels{LumaRowPlain, FilterRowPlain};

#if defined(__x86_64__)
// The target attributes compile the same inline bodies with wider instructions, so the operations
// and their order stay the same.
__attribute__((target("avx2"))) void LumaRowAvx2(const uint8_t* a, double* x, size_t width) {
  LumaRowBody(a, x, width);
}
__attribute__((target("avx2"))) double FilterRowAvx2(const RowWork& work) {
  return FilterRowBody(work);
}
__attribute__((target("avx512f"))) double FilterRowAvx512(const RowWork& work) {
  return FilterRowBody(work);
}
constexpr Kernels kAvx2Kernels{LumaRowAvx2, FilterRowAvx2};
// The AVX-512 set reuses the AVX2 luma kernel, which is why that path also needs AVX2.
constexpr Kernels kAvx512Kernels{LumaRowAvx2, FilterRowAvx512};
#endif

// A non-x86 build always gets the plain kernels, whatever path is named.
const Kernels& KernelsFor(SsimPath path) {
#if defined(__x86_64__)
  if (path == SsimPath::kAvx512) return kAvx512Kernels;
  if (path == SsimPath::kAvx2) return kAvx2Kernels;
#endif
  return kPlainKernels;
}

// The requested path when the processor has it, the fastest one otherwise.
SsimPath ChosenPath(std::optional<SsimPath> requested) {
  // A requested path the processor lacks falls back to plain, not to the fastest available path.
  if (requested) return SsimPathAvailable(*requested) ? *requested : SsimPath::kPlain;
  if (SsimPathAvailable(SsimPath::kAvx512)) return SsimPath::kAvx512;
  if (SsimPathAvailable(SsimPath::kAvx2)) return SsimPath::kAvx2;
  return SsimPath::kPlain;
}

// The ring slots of the 11 rows ending with row `rows` - 1, oldest first.
void WindowRows(const std::vector<double>& ring, size_t stride, size_t planeOffset, int rows,
                const double* out[kSsimWindow]) {
  for (int k = 0; k < kSsimWindow; ++k) {
    // rows ≥ 11 here, so the value is never negative. With rows = 13, k = 0 gives slot 2 (row 2,
    // the oldest) and k = 10 gives slot 1 (row 12).
    const size_t slot = static_cast<size_t>((rows - kSsimWindow + k) % kSsimWindow);
    out[k] = ring.data() + slot * stride + planeOffset;
  }
}

}  // namespace

bool SsimPathAvailable(SsimPath path) {
  switch (path) {
    case SsimPath::kPlain: return true;
    case SsimPath::kAvx2: return ProcessorFeatures().avx2;
    // Checks AVX2 as well, because kAvx512Kernels uses LumaRowAvx2.
    case SsimPath::kAvx512: return ProcessorFeatures().avx512f && ProcessorFeatures().avx2;
  }
  return false;
}

StructuralSimilarityPass::StructuralSimilarityPass(int width, int height,
                                                   std::optional<SsimPath> path)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      fits_(width_ >= kSsimWindow && height_ >= kSsimWindow),
      path_(ChosenPath(path)) {
  if (!fits_) return;
  const size_t w = static_cast<size_t>(width_);
  // Slot s holds picture a's luma at [2s·w, (2s+1)·w) and picture b's luma in the next w values.
  ring_.resize(w * 2 * kSsimWindow);
  vertical_.resize(w * (kPlanes + 1));
}

void StructuralSimilarityPass::AddRows(const uint8_t* a, const uint8_t* b) {
  // Rows past the declared height are ignored.
  if (!fits_ || rows_ >= height_) return;
  const size_t w = static_cast<size_t>(width_);
  // Writes over the row added 11 rows earlier, which has left the window.
  const size_t slot = static_cast<size_t>(rows_ % kSsimWindow);
  const Kernels& kernels = KernelsFor(path_);
  kernels.luma(a, ring_.data() + slot * 2 * w, w);
  kernels.luma(b, ring_.data() + (slot * 2 + 1) * w, w);
  ++rows_;
  // Each row from the 11th on completes a window whose middle is row rows_ - 6; after 11 rows,
  // that middle is row 5.
  if (rows_ >= kSsimWindow) FilterMiddleRow();
}

void StructuralSimilarityPass::FilterMiddleRow() {
  const size_t w = static_cast<size_t>(width_);
  const double* xs[kSsimWindow];
  const double* ys[kSsimWindow];
  // Plane offset 0 picks picture a's half of each slot, and w picks picture b's.
  WindowRows(ring_, 2 * w, 0, rows_, xs);
  WindowRows(ring_, 2 * w, w, rows_, ys);
  double* planes[kPlanes];
  for (int p = 0; p < kPlanes; ++p) planes[p] = vertical_.data() + static_cast<size_t>(p) * w;
  const RowWork work{xs, ys, planes, vertical_.data() + kPlanes * w, w};
  sum_ += KernelsFor(path_).filterRow(work);
  // A 20 × 15 picture gives 5 filtered rows of 10 positions each, so 50 positions in all.
  positions_ += w - 2 * kSsimRadius;
}

std::optional<double> StructuralSimilarityPass::Mean() const {
  // positions_ is also 0 when fewer than 11 rows were added.
  if (!fits_ || positions_ == 0) return std::nullopt;
  return sum_ / static_cast<double>(positions_);
}

// nearbyint rounds in the current rounding mode; under the default mode, halves go to even.
double RoundTo7Decimals(double value) { return std::nearbyint(value * 10000000.0) / 10000000.0; }

std::optional<double> StructuralSimilarity(const Dib& a, const Dib& b) {
  std::unique_ptr<Dib> copyA, copyB;
  const Dib* viewA = &a;
  const Dib* viewB = &b;
  // If a conversion fails, the copy is null, and so is the view.
  if (a.BitCount() != 24) viewA = (copyA = ConvertTo24Bits(a)).get();
  if (b.BitCount() != 24) viewB = (copyB = ConvertTo24Bits(b)).get();
  if (!viewA || !viewB) return std::nullopt;
  if (viewA->Width() != viewB->Width() || viewA->Height() != viewB->Height()) return std::nullopt;
  StructuralSimilarityPass pass(viewA->Width(), viewA->Height());
  // Rows are fed in stored order; the symmetric window makes the result the same in either
  // direction.
  for (int r = 0; r < viewA->Height(); ++r) pass.AddRows(viewA->StoredRow(r), viewB->StoredRow(r));
  const std::optional<double> mean = pass.Mean();
  if (!mean) return std::nullopt;
  return RoundTo7Decimals(*mean);
}

}  // namespace pelmora
