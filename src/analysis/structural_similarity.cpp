#include "analysis/structural_similarity.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "platform/bitmap_convert.h"
#include "platform/cpu_features.h"

namespace pelmora {

namespace {

constexpr int kPlanes = 5;  // filtered x, y, x², y², xy
constexpr double kDataRange = 255.0;
constexpr double kC1 = (0.01 * kDataRange) * (0.01 * kDataRange);
constexpr double kC2 = (0.03 * kDataRange) * (0.03 * kDataRange);

// The Gaussian weights of sigma 1.5 for offsets -5..5, normalised to sum 1.
const std::array<double, kSsimWindow>& Weights() {
  static const std::array<double, kSsimWindow> weights = [] {
    constexpr double sigma = 1.5;
    std::array<double, kSsimWindow> w{};
    double sum = 0;
    for (int i = 0; i < kSsimWindow; ++i) {
      const double x = i - kSsimRadius;
      w[static_cast<size_t>(i)] = std::exp(-0.5 / (sigma * sigma) * x * x);
      sum += w[static_cast<size_t>(i)];
    }
    for (double& v : w) v /= sum;
    return w;
  }();
  return weights;
}

// The loops below are written so that the compiler turns them into packed arithmetic; each
// result is computed by the same operations in the same order on every path, and the build
// forbids contracting a multiply and an add into one rounding (-ffp-contract=off), so every path
// gives the same bits. A filtered value is the same whether its plane is filtered alone or with
// others, which is what lets a reference's planes be filtered once.
__attribute__((always_inline)) inline void LumaRowBody(const uint8_t* a, double* x, size_t width) {
  for (size_t i = 0; i < width; ++i)
    x[i] = 0.299 * a[3 * i + 2] + 0.587 * a[3 * i + 1] + 0.114 * a[3 * i];
}

// Down the columns, the weighted sums of the 11 rows. The window is symmetric: w[k] (row k +
// row 10 - k) for k < 5, plus w[5] row 5, summed in that order.
__attribute__((always_inline)) inline void VerticalMeans(const double* const* rows, const double* w,
                                                         double* __restrict out,
                                                         double* __restrict outSquares,
                                                         size_t width) {
  const double* __restrict m = rows[kSsimRadius];
  const double wm = w[kSsimRadius];
  for (size_t i = 0; i < width; ++i) {
    out[i] = wm * m[i];
    outSquares[i] = wm * (m[i] * m[i]);
  }
  for (int k = 0; k < kSsimRadius; ++k) {
    const double* __restrict a = rows[k];
    const double* __restrict b = rows[kSsimWindow - 1 - k];
    const double wk = w[k];
    for (size_t i = 0; i < width; ++i) {
      out[i] += wk * (a[i] + b[i]);
      outSquares[i] += wk * (a[i] * a[i] + b[i] * b[i]);
    }
  }
}

__attribute__((always_inline)) inline void VerticalProducts(const double* const* xs,
                                                            const double* const* ys,
                                                            const double* w,
                                                            double* __restrict out,
                                                            size_t width) {
  const double* __restrict xm = xs[kSsimRadius];
  const double* __restrict ym = ys[kSsimRadius];
  const double wm = w[kSsimRadius];
  for (size_t i = 0; i < width; ++i) out[i] = wm * (xm[i] * ym[i]);
  for (int k = 0; k < kSsimRadius; ++k) {
    const double* __restrict a = xs[k];
    const double* __restrict b = xs[kSsimWindow - 1 - k];
    const double* __restrict c = ys[k];
    const double* __restrict d = ys[kSsimWindow - 1 - k];
    const double wk = w[k];
    for (size_t i = 0; i < width; ++i) out[i] += wk * (a[i] * c[i] + b[i] * d[i]);
  }
}

// Along the row, the weighted sum of the 11 columns around position i + radius.
__attribute__((always_inline)) inline double Horizontal(const double* __restrict v, size_t i,
                                                        const double* w) {
  double u = w[kSsimRadius] * v[i + kSsimRadius];
  for (int k = 0; k < kSsimRadius; ++k)
    u += w[k] * (v[i + static_cast<size_t>(k)] + v[i + static_cast<size_t>(kSsimWindow - 1 - k)]);
  return u;
}

__attribute__((always_inline)) inline double IndexAt(double ux, double uy, double uxx, double uyy,
                                                     double uxy) {
  const double varX = uxx - ux * ux;
  const double varY = uyy - uy * uy;
  const double cov = uxy - ux * uy;
  const double a1 = 2.0 * ux * uy + kC1;
  const double a2 = 2.0 * cov + kC2;
  const double b1 = ux * ux + uy * uy + kC1;
  const double b2 = varX + varY + kC2;
  return (a1 * a2) / (b1 * b2);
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
  for (; i < count; ++i) lane[i % 4] += s[i];
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

struct RowWork {
  const double* const* xs;  // kSsimWindow luma rows of each picture, oldest first
  const double* const* ys;
  double* const* vertical;  // kPlanes planes of `width`
  double* index;            // `width` values
  size_t width;
  // The reference's local means and mean squares of this row's positions: read by a pass
  // given a reference, written while the reference is made.
  const double* means;
  const double* meanSquares;
  double* outMeans;
  double* outMeanSquares;
};

// Every plane filtered here.
__attribute__((always_inline)) inline double FilterRowBody(const RowWork& work) {
  const double* w = Weights().data();
  const size_t count = work.width - 2 * kSsimRadius;
  double* const* v = work.vertical;
  VerticalMeans(work.xs, w, v[0], v[2], work.width);
  VerticalMeans(work.ys, w, v[1], v[3], work.width);
  VerticalProducts(work.xs, work.ys, w, v[4], work.width);
  const double* __restrict vx = v[0];
  const double* __restrict vy = v[1];
  const double* __restrict vxx = v[2];
  const double* __restrict vyy = v[3];
  const double* __restrict vxy = v[4];
  double* __restrict s = work.index;
  for (size_t i = 0; i < count; ++i)
    s[i] = IndexAt(Horizontal(vx, i, w), Horizontal(vy, i, w), Horizontal(vxx, i, w),
                   Horizontal(vyy, i, w), Horizontal(vxy, i, w));
  return LaneSum(work.index, count);
}

// Picture a's planes read from its reference.
__attribute__((always_inline)) inline double FilterRowWithReferenceBody(const RowWork& work) {
  const double* w = Weights().data();
  const size_t count = work.width - 2 * kSsimRadius;
  double* const* v = work.vertical;
  VerticalMeans(work.ys, w, v[1], v[3], work.width);
  VerticalProducts(work.xs, work.ys, w, v[4], work.width);
  const double* __restrict ux = work.means;
  const double* __restrict uxx = work.meanSquares;
  const double* __restrict vy = v[1];
  const double* __restrict vyy = v[3];
  const double* __restrict vxy = v[4];
  double* __restrict s = work.index;
  for (size_t i = 0; i < count; ++i)
    s[i] = IndexAt(ux[i], Horizontal(vy, i, w), uxx[i], Horizontal(vyy, i, w),
                   Horizontal(vxy, i, w));
  return LaneSum(work.index, count);
}

// The reference's own planes, kept.
__attribute__((always_inline)) inline void ReferenceRowBody(const RowWork& work) {
  const double* w = Weights().data();
  const size_t count = work.width - 2 * kSsimRadius;
  double* const* v = work.vertical;
  VerticalMeans(work.xs, w, v[0], v[2], work.width);
  const double* __restrict vx = v[0];
  const double* __restrict vxx = v[2];
  double* __restrict means = work.outMeans;
  double* __restrict meanSquares = work.outMeanSquares;
  for (size_t i = 0; i < count; ++i) {
    means[i] = Horizontal(vx, i, w);
    meanSquares[i] = Horizontal(vxx, i, w);
  }
}

struct Kernels {
  void (*luma)(const uint8_t* a, double* x, size_t width);
  double (*filterRow)(const RowWork& work);
  double (*filterRowWithReference)(const RowWork& work);
  void (*referenceRow)(const RowWork& work);
};

void LumaRowPlain(const uint8_t* a, double* x, size_t width) { LumaRowBody(a, x, width); }
double FilterRowPlain(const RowWork& work) { return FilterRowBody(work); }
double FilterRowWithReferencePlain(const RowWork& work) { return FilterRowWithReferenceBody(work); }
void ReferenceRowPlain(const RowWork& work) { ReferenceRowBody(work); }
constexpr Kernels kPlainKernels{LumaRowPlain, FilterRowPlain, FilterRowWithReferencePlain,
                                ReferenceRowPlain};

#if defined(__x86_64__)
__attribute__((target("avx2"))) void LumaRowAvx2(const uint8_t* a, double* x, size_t width) {
  LumaRowBody(a, x, width);
}
__attribute__((target("avx2"))) double FilterRowAvx2(const RowWork& work) {
  return FilterRowBody(work);
}
__attribute__((target("avx2"))) double FilterRowWithReferenceAvx2(const RowWork& work) {
  return FilterRowWithReferenceBody(work);
}
__attribute__((target("avx2"))) void ReferenceRowAvx2(const RowWork& work) {
  ReferenceRowBody(work);
}
__attribute__((target("avx512f"))) double FilterRowAvx512(const RowWork& work) {
  return FilterRowBody(work);
}
__attribute__((target("avx512f"))) double FilterRowWithReferenceAvx512(const RowWork& work) {
  return FilterRowWithReferenceBody(work);
}
__attribute__((target("avx512f"))) void ReferenceRowAvx512(const RowWork& work) {
  ReferenceRowBody(work);
}
constexpr Kernels kAvx2Kernels{LumaRowAvx2, FilterRowAvx2, FilterRowWithReferenceAvx2,
                               ReferenceRowAvx2};
constexpr Kernels kAvx512Kernels{LumaRowAvx2, FilterRowAvx512, FilterRowWithReferenceAvx512,
                                 ReferenceRowAvx512};
#endif

const Kernels& KernelsFor(SsimPath path) {
#if defined(__x86_64__)
  if (path == SsimPath::kAvx512) return kAvx512Kernels;
  if (path == SsimPath::kAvx2) return kAvx2Kernels;
#endif
  return kPlainKernels;
}

// The requested path when the processor has it, the fastest one otherwise.
SsimPath ChosenPath(std::optional<SsimPath> requested) {
  if (requested) return SsimPathAvailable(*requested) ? *requested : SsimPath::kPlain;
  if (SsimPathAvailable(SsimPath::kAvx512)) return SsimPath::kAvx512;
  if (SsimPathAvailable(SsimPath::kAvx2)) return SsimPath::kAvx2;
  return SsimPath::kPlain;
}

// The ring slots of the 11 rows ending with row `rows` - 1, oldest first.
void WindowRows(const std::vector<double>& ring, size_t stride, size_t planeOffset, int rows,
                const double* out[kSsimWindow]) {
  for (int k = 0; k < kSsimWindow; ++k) {
    const size_t slot = static_cast<size_t>((rows - kSsimWindow + k) % kSsimWindow);
    out[k] = ring.data() + slot * stride + planeOffset;
  }
}

}  // namespace

bool SsimPathAvailable(SsimPath path) {
  switch (path) {
    case SsimPath::kPlain: return true;
    case SsimPath::kAvx2: return ProcessorFeatures().avx2;
    case SsimPath::kAvx512: return ProcessorFeatures().avx512f && ProcessorFeatures().avx2;
  }
  return false;
}

std::shared_ptr<const StructuralSimilarityReference> StructuralSimilarityReference::Make(
    const Dib& reference, std::optional<SsimPath> path) {
  const int width = reference.Width();
  const int height = reference.Height();
  if (reference.BitCount() != 24 || width < kSsimWindow || height < kSsimWindow) return nullptr;
  const size_t w = static_cast<size_t>(width);
  const size_t rowPositions = w - 2 * kSsimRadius;
  const size_t positions = rowPositions * static_cast<size_t>(height - 2 * kSsimRadius);
  if (positions > kMaxPositions) return nullptr;
  const Kernels& kernels = KernelsFor(ChosenPath(path));
  try {
    auto made = std::make_shared<StructuralSimilarityReference>();
    made->means_.resize(positions);
    made->meanSquares_.resize(positions);
    std::vector<double> ring(w * kSsimWindow), vertical(w * kPlanes);
    double* planes[kPlanes];
    for (int p = 0; p < kPlanes; ++p) planes[p] = vertical.data() + static_cast<size_t>(p) * w;
    for (int r = 0; r < height; ++r) {
      kernels.luma(reference.StoredRow(r), ring.data() + static_cast<size_t>(r % kSsimWindow) * w,
                   w);
      if (r + 1 < kSsimWindow) continue;
      const double* xs[kSsimWindow];
      WindowRows(ring, w, 0, r + 1, xs);
      const size_t offset = static_cast<size_t>(r + 1 - kSsimWindow) * rowPositions;
      const RowWork work{xs,      nullptr, planes,
                         nullptr, w,       nullptr,
                         nullptr, made->means_.data() + offset,
                         made->meanSquares_.data() + offset};
      kernels.referenceRow(work);
    }
    made->source_ = &reference;
    made->pixels_ = reference.bits.data();
    made->width_ = width;
    made->height_ = height;
    made->rowStride_ = reference.RowStride();
    made->rowPositions_ = rowPositions;
    return made;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool StructuralSimilarityReference::MadeFrom(const Dib& dib) const {
  return source_ == &dib && pixels_ == dib.bits.data() && width_ == dib.Width() &&
         height_ == dib.Height() && rowStride_ == dib.RowStride() && dib.BitCount() == 24;
}

StructuralSimilarityPass::StructuralSimilarityPass(int width, int height,
                                                   const StructuralSimilarityReference* reference,
                                                   std::optional<SsimPath> path)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      fits_(width_ >= kSsimWindow && height_ >= kSsimWindow),
      path_(ChosenPath(path)),
      reference_(reference && reference->width_ == width_ && reference->height_ == height_
                     ? reference
                     : nullptr) {
  if (!fits_) return;
  const size_t w = static_cast<size_t>(width_);
  ring_.resize(w * 2 * kSsimWindow);
  vertical_.resize(w * (kPlanes + 1));
}

void StructuralSimilarityPass::AddRows(const uint8_t* a, const uint8_t* b) {
  if (!fits_ || rows_ >= height_) return;
  const size_t w = static_cast<size_t>(width_);
  const size_t slot = static_cast<size_t>(rows_ % kSsimWindow);
  const Kernels& kernels = KernelsFor(path_);
  kernels.luma(a, ring_.data() + slot * 2 * w, w);
  kernels.luma(b, ring_.data() + (slot * 2 + 1) * w, w);
  ++rows_;
  if (rows_ >= kSsimWindow) FilterMiddleRow();
}

void StructuralSimilarityPass::FilterMiddleRow() {
  const size_t w = static_cast<size_t>(width_);
  const double* xs[kSsimWindow];
  const double* ys[kSsimWindow];
  WindowRows(ring_, 2 * w, 0, rows_, xs);
  WindowRows(ring_, 2 * w, w, rows_, ys);
  double* planes[kPlanes];
  for (int p = 0; p < kPlanes; ++p) planes[p] = vertical_.data() + static_cast<size_t>(p) * w;
  const Kernels& kernels = KernelsFor(path_);
  if (reference_) {
    const size_t offset = static_cast<size_t>(rows_ - kSsimWindow) * reference_->rowPositions_;
    const RowWork work{xs,
                       ys,
                       planes,
                       vertical_.data() + kPlanes * w,
                       w,
                       reference_->means_.data() + offset,
                       reference_->meanSquares_.data() + offset,
                       nullptr,
                       nullptr};
    sum_ += kernels.filterRowWithReference(work);
  } else {
    const RowWork work{xs, ys, planes, vertical_.data() + kPlanes * w, w,
                       nullptr, nullptr, nullptr, nullptr};
    sum_ += kernels.filterRow(work);
  }
  positions_ += w - 2 * kSsimRadius;
}

std::optional<double> StructuralSimilarityPass::Mean() const {
  if (!fits_ || positions_ == 0) return std::nullopt;
  return sum_ / static_cast<double>(positions_);
}

double RoundTo7Decimals(double value) { return std::nearbyint(value * 10000000.0) / 10000000.0; }

std::optional<double> StructuralSimilarity(const Dib& a, const Dib& b) {
  std::unique_ptr<Dib> copyA, copyB;
  const Dib* viewA = &a;
  const Dib* viewB = &b;
  if (a.BitCount() != 24) viewA = (copyA = ConvertTo24Bits(a)).get();
  if (b.BitCount() != 24) viewB = (copyB = ConvertTo24Bits(b)).get();
  if (!viewA || !viewB) return std::nullopt;
  if (viewA->Width() != viewB->Width() || viewA->Height() != viewB->Height()) return std::nullopt;
  StructuralSimilarityPass pass(viewA->Width(), viewA->Height());
  for (int r = 0; r < viewA->Height(); ++r) pass.AddRows(viewA->StoredRow(r), viewB->StoredRow(r));
  const std::optional<double> mean = pass.Mean();
  if (!mean) return std::nullopt;
  return RoundTo7Decimals(*mean);
}

}  // namespace pelmora
