#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/difference_sums.h"
#include "analysis/similarity.h"
#include "support/image_fixtures.h"

namespace pelmora {
namespace {

using test::MakeDib;

// Records what the measure tells its host.
class RecordingHost : public AnalysisHost {
 public:
  RecordingHost() { title_ = "Pelmora"; }
  void ProcessEvents() override { ++pumps; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetTitle(const std::string& title) override {
    titles.push_back(title);
    title_ = title;
  }
  int pumps = 0;
  std::vector<std::string> messages;
  std::vector<std::string> titles;
};

std::unique_ptr<Dib> Filled(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  return MakeDib(width, height, 24, [=](int, int, int k) { return k == 0 ? b : (k == 1 ? g : r); });
}

struct Case {
  const char* name;
  uint8_t a[3];  // blue, green, red of every pixel of A
  uint8_t b[3];
  double rgb;
  double gray;
};

TEST(Similarity, KnownValues) {
  const Case cases[] = {
      {"identical", {12, 200, 7}, {12, 200, 7}, 100, 100},
      {"black and white", {0, 0, 0}, {255, 255, 255}, 0, 0},
      // (1 - sqrt(900/3)/255) x 100 and (1 - sqrt(900/9)/255) x 100.
      {"red differs by 30", {0, 0, 0}, {0, 0, 30}, 93.2076439, 96.0784314},
      {"symmetric", {0, 0, 30}, {0, 0, 0}, 93.2076439, 96.0784314},
      // dR = +10, dG = -10: the gray differences cancel.
      {"cancelling", {50, 50, 60}, {50, 60, 50}, 96.7980526, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Filled(7, 5, c.a[0], c.a[1], c.a[2]);
    auto b = Filled(7, 5, c.b[0], c.b[1], c.b[2]);
    double gray = -1;
    EXPECT_EQ(MeasureSimilarity(*a, *b, &gray, false, nullptr), c.rgb);
    EXPECT_EQ(gray, c.gray);
  }
}

// The measure in bands of rows on threads: the same values as the one walk, for depths that
// are measured through copies, and nothing for sizes that differ.
TEST(Similarity, OnThreadsGivesTheSameValues) {
  std::mt19937 rng(5);
  for (int bits : {24, 8, 32}) {
    const auto a = test::MakeDib(97, 333, bits, [&](int, int, int) { return uint8_t(rng()); });
    const auto b = test::MakeDib(97, 333, 24, [&](int, int, int) { return uint8_t(rng() & 0x3F); });
    double gray = -1;
    const double rgb = MeasureSimilarity(*a, *b, &gray, false, nullptr);
    for (int threads : {1, 2, 3, 8}) {
      double grayOnThreads = -1;
      EXPECT_EQ(MeasureSimilarityOnThreads(*a, *b, &grayOnThreads, threads), rgb) << bits;
      EXPECT_EQ(grayOnThreads, gray) << bits;
    }
  }
  double untouched = -1;
  EXPECT_EQ(MeasureSimilarityOnThreads(*test::MakeDib(5, 5, 24, [](int, int, int) { return 0; }),
                                       *test::MakeDib(5, 6, 24, [](int, int, int) { return 0; }),
                                       &untouched, 2),
            0);
  EXPECT_EQ(untouched, -1);
}

TEST(Similarity, DifferentSizesGiveZeroAndTheMessage) {
  auto a = Filled(7, 5, 1, 2, 3);
  for (auto [w, h] : {std::pair{7, 6}, std::pair{8, 5}}) {
    auto b = Filled(w, h, 1, 2, 3);
    RecordingHost host;
    double gray = -1;
    EXPECT_EQ(MeasureSimilarity(*a, *b, &gray, true, &host), 0);
    EXPECT_EQ(gray, -1);  // not written
    EXPECT_EQ(host.messages, std::vector<std::string>{"Different pixel size not supported yet"});
    EXPECT_TRUE(host.titles.empty());
  }
  double gray = -1;
  EXPECT_EQ(MeasureSimilarity(*a, *Filled(1, 1, 0, 0, 0), &gray, false, nullptr), 0);  // no host
}

TEST(Similarity, OtherDepthsAreMeasuredThroughTheir24BitViews) {
  std::mt19937 rng(3);
  std::vector<uint8_t> levels(6 * 4);
  for (uint8_t& v : levels) v = static_cast<uint8_t>(rng());
  // 8-bit with a colour table that is not gray, against the same picture in 24 bits.
  auto pal = MakeDib(6, 4, 8, [&](int x, int y, int) { return levels[y * 6 + x]; });
  for (int i = 0; i < 256; ++i)
    pal->colors[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  auto same = MakeDib(6, 4, 24, [&](int x, int y, int k) {
    const RgbQuad& q = pal->colors[levels[y * 6 + x]];
    return k == 0 ? q.blue : (k == 1 ? q.green : q.red);
  });
  // 32-bit whose fourth byte differs everywhere: it carries no colour.
  auto wide = MakeDib(6, 4, 32, [&](int x, int y, int k) {
    const RgbQuad& q = pal->colors[levels[y * 6 + x]];
    return k == 0 ? q.blue : (k == 1 ? q.green : (k == 2 ? q.red : uint8_t(x * 40 + y)));
  });
  double gray = -1;
  EXPECT_EQ(MeasureSimilarity(*pal, *same, &gray, false, nullptr), 100);
  EXPECT_EQ(gray, 100);
  EXPECT_EQ(MeasureSimilarity(*wide, *pal, &gray, false, nullptr), 100);
  auto black = Filled(6, 4, 0, 0, 0);
  double gray24 = -1, gray8 = -2, gray32 = -3;
  const double rgb24 = MeasureSimilarity(*same, *black, &gray24, false, nullptr);
  EXPECT_LT(rgb24, 100);
  EXPECT_EQ(MeasureSimilarity(*pal, *black, &gray8, false, nullptr), rgb24);
  EXPECT_EQ(MeasureSimilarity(*wide, *black, &gray32, false, nullptr), rgb24);
  EXPECT_EQ(gray8, gray24);
  EXPECT_EQ(gray32, gray24);
}

TEST(Similarity, ProgressTitleAndPumping) {
  // Nine rows: r x 100 / 8 is 12.5, 37.5, 62.5, 87.5 for odd r, rounded halves to even.
  auto a = Filled(3, 9, 0, 0, 0);
  auto b = Filled(3, 9, 0, 0, 9);
  RecordingHost host;
  double gray = 0;
  MeasureSimilarity(*a, *b, &gray, true, &host);
  EXPECT_EQ(host.titles,
            (std::vector<std::string>{"Pelmora 0%", "Pelmora 12%", "Pelmora 25%", "Pelmora 38%",
                                      "Pelmora 50%", "Pelmora 62%", "Pelmora 75%", "Pelmora 88%",
                                      "Pelmora 100%", "Pelmora"}));
  EXPECT_EQ(host.pumps, 9);

  // Without progress the title is only restored; the host is still pumped once per row.
  RecordingHost quiet;
  MeasureSimilarity(*a, *b, &gray, false, &quiet);
  EXPECT_EQ(quiet.titles, std::vector<std::string>{"Pelmora"});
  EXPECT_EQ(quiet.pumps, 9);

  // A single row shows as done.
  RecordingHost one;
  MeasureSimilarity(*Filled(4, 1, 0, 0, 0), *Filled(4, 1, 1, 1, 1), &gray, true, &one);
  EXPECT_EQ(one.titles, (std::vector<std::string>{"Pelmora 100%", "Pelmora"}));
}

// The packed row loops must give exactly the sums of the plain one, at every length (tails of
// every size), at every alignment and for the extreme differences.
TEST(DifferenceSums, PackedPathsEqualThePlainPath) {
  std::mt19937 rng(11);
  std::vector<uint8_t> a(3 * 1100 + 64), b(a.size());
  for (DifferencePath path : {DifferencePath::kAvx2, DifferencePath::kAvx512}) {
    if (!DifferencePathAvailable(path)) continue;
    for (int round = 0; round < 3; ++round) {
      for (size_t k = 0; k < a.size(); ++k) {
        if (round == 0)
          a[k] = uint8_t(rng()), b[k] = uint8_t(rng());
        else if (round == 1)
          a[k] = 255, b[k] = 0;  // largest terms: 3 x 255² and 765²
        else
          a[k] = uint8_t(rng() & 1 ? 255 : 0), b[k] = uint8_t(255 - a[k]);
      }
      for (size_t pixels : {0, 1, 2, 5, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 1100}) {
        for (size_t offset : {0, 1, 3}) {
          DifferenceSums packed, plain;
          AddRowDifferencesWith(path, a.data() + offset, b.data() + offset, pixels, packed);
          AddRowDifferencesWith(DifferencePath::kPlain, a.data() + offset, b.data() + offset,
                                pixels, plain);
          ASSERT_EQ(packed.rgb, plain.rgb)
              << int(path) << ": " << pixels << " pixels, offset " << offset;
          ASSERT_EQ(packed.gray, plain.gray)
              << int(path) << ": " << pixels << " pixels, offset " << offset;
        }
      }
    }
  }
  // Long rows: the 32-bit lanes are emptied before they can overflow.
  std::vector<uint8_t> white(3 * 40000, 255), black(white.size(), 0);
  for (DifferencePath path :
       {DifferencePath::kPlain, DifferencePath::kAvx2, DifferencePath::kAvx512}) {
    DifferenceSums sums;
    AddRowDifferencesWith(path, white.data(), black.data(), 40000, sums);
    EXPECT_EQ(sums.rgb, 40000ull * 3 * 255 * 255);
    EXPECT_EQ(sums.gray, 40000ull * 765 * 765);
  }
}

}  // namespace
}  // namespace pelmora
