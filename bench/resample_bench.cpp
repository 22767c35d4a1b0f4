// Kernel timings of resampling and the similarity measure on 4000 x 3000 24-bit pictures.
// With PELMORA_BENCH_IMAGE naming a 24-bit BMP of that size, its pixels are used (the script
// passes the same picture to ImageMagick); otherwise a synthetic picture is made.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "analysis/difference_sums.h"
#include "analysis/similarity.h"
#include "analysis/structural_similarity.h"
#include "imaging/image.h"
#include "imaging/image_transform.h"

namespace {

using namespace pelmora;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const Dib& Picture() {
  static std::unique_ptr<Dib> picture = [] {
    if (const char* path = std::getenv("PELMORA_BENCH_IMAGE")) {
      TpelImage image;
      image.LoadFromFile(path);
      if (!image.IsEmpty() && image.DibHandle()->BitCount() == 24)
        return image.DibHandle()->Clone();
      std::fprintf(stderr, "resample_bench: cannot use %s, using a synthetic picture\n", path);
    }
    std::unique_ptr<Dib> dib = Dib::Create(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = dib->StoredRow(y);
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<uint8_t>(x * 255 / kWidth);
        row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kHeight);
        row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 255);
      }
    }
    return dib;
  }();
  return *picture;
}

// The picture with noise added: a candidate that differs a little everywhere.
const Dib& Candidate() {
  static std::unique_ptr<Dib> candidate = [] {
    std::unique_ptr<Dib> dib = Picture().Clone();
    std::mt19937 rng(1);
    for (uint8_t& byte : dib->bits)
      byte = static_cast<uint8_t>(byte + static_cast<int>(rng() % 7) - 3);
    return dib;
  }();
  return *candidate;
}

void BM_MeasureSimilarity(benchmark::State& state) {
  const Dib& a = Picture();
  const Dib& b = Candidate();
  for (auto _ : state) {
    double gray = 0;
    benchmark::DoNotOptimize(MeasureSimilarity(a, b, &gray, false, nullptr));
    benchmark::DoNotOptimize(gray);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.bits.size() + b.bits.size()));
}
BENCHMARK(BM_MeasureSimilarity)->Unit(benchmark::kMillisecond);

// SSIM alone, and the one pass that gives all three measures (what the analysis runs).
void BM_StructuralSimilarity(benchmark::State& state) {
  const Dib& a = Picture();
  const Dib& b = Candidate();
  for (auto _ : state) benchmark::DoNotOptimize(StructuralSimilarity(a, b));
}
BENCHMARK(BM_StructuralSimilarity)->Unit(benchmark::kMillisecond);

void BM_MeasureSimilarities(benchmark::State& state) {
  const Dib& a = Picture();
  const Dib& b = Candidate();
  for (auto _ : state) benchmark::DoNotOptimize(MeasureSimilarities(a, b, false, nullptr));
}
BENCHMARK(BM_MeasureSimilarities)->Unit(benchmark::kMillisecond);

// The floor: one plain streaming read of the same bytes of both pictures.
void BM_StreamingRead(benchmark::State& state) {
  const Dib& a = Picture();
  const Dib& b = Candidate();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const Dib* dib : {&a, &b}) {
      const uint8_t* p = dib->bits.data();
      const size_t words = dib->bits.size() / 8;
      for (size_t i = 0; i < words; ++i) {
        uint64_t w;
        std::memcpy(&w, p + i * 8, 8);
        sum += w;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.bits.size() + b.bits.size()));
}
BENCHMARK(BM_StreamingRead)->Unit(benchmark::kMillisecond);

// The row loop alone on one cached row pair (argument = DifferencePath), to tell compute from
// memory traffic.
void BM_RowDifferences(benchmark::State& state) {
  const auto path = static_cast<DifferencePath>(state.range(0));
  if (!DifferencePathAvailable(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const uint8_t* a = Picture().StoredRow(0);
  const uint8_t* b = Candidate().StoredRow(0);
  for (auto _ : state) {
    DifferenceSums sums;
    AddRowDifferencesWith(path, a, b, kWidth, sums);
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_RowDifferences)->DenseRange(0, 2);

// Both whole pictures through one path (argument = DifferencePath), as the measure reads them.
void BM_PictureDifferences(benchmark::State& state) {
  const auto path = static_cast<DifferencePath>(state.range(0));
  if (!DifferencePathAvailable(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const Dib& a = Picture();
  const Dib& b = Candidate();
  for (auto _ : state) {
    DifferenceSums sums;
    for (int r = 0; r < a.Height(); ++r)
      AddRowDifferencesWith(path, a.StoredRow(r), b.StoredRow(r), a.Width(), sums);
    benchmark::DoNotOptimize(sums);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.bits.size() + b.bits.size()));
}
BENCHMARK(BM_PictureDifferences)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Resize to half size with each interpolation (argument = interpolation code).
void BM_ResizeHalf(benchmark::State& state) {
  TpelImage source;
  source.AttachHandle(Picture().Clone());
  TpelImage result;
  result.SetPixelFormat(pfRGB24);
  result.SetWidth(Picture().Width() / 2);
  result.SetHeight(Picture().Height() / 2);
  TpelImageTransform transform;
  transform.SetSourceImage(0, &source);
  transform.SetResultImage(&result);
  for (auto _ : state) {
    if (!transform.Resize(static_cast<int>(state.range(0)))) state.SkipWithError("resize failed");
    benchmark::DoNotOptimize(result.DibHandle()->bits.data());
  }
}
BENCHMARK(BM_ResizeHalf)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The packed similarity paths must give the plain path's sums on the benchmark picture.
bool PathsAgree() {
  const Dib& a = Picture();
  const Dib& b = Candidate();
  auto total = [&](DifferencePath path) {
    DifferenceSums sums;
    for (int r = 0; r < a.Height(); ++r)
      AddRowDifferencesWith(path, a.StoredRow(r), b.StoredRow(r), a.Width(), sums);
    return sums;
  };
  const DifferenceSums plain = total(DifferencePath::kPlain);
  bool agree = true;
  for (DifferencePath path : {DifferencePath::kAvx2, DifferencePath::kAvx512}) {
    if (!DifferencePathAvailable(path)) continue;
    const DifferenceSums packed = total(path);
    const bool same = packed.rgb == plain.rgb && packed.gray == plain.gray;
    std::fprintf(stderr, "similarity path %s: %s the plain path\n",
                 path == DifferencePath::kAvx2 ? "AVX2" : "AVX-512",
                 same ? "same sums as" : "DIFFERS from");
    agree = agree && same;
  }
  return agree;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!PathsAgree()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
