// A write that takes its transform from a JpegForwardPlan gives the bytes of a write without
// one: real photos and small synthetic pictures, every quality, baseline and progressive, every
// vector path. The manager's state after the write is the same too, and a plan is ignored for any
// DIB other than the one it was made from.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/format_manager.h"
#include "codecs/jpeg/dct.h"
#include "codecs/jpeg/jpeg_forward_plan.h"
#include "codecs/jpeg/jpeg_tables.h"
#include "codecs/jpeg/simd_level.h"
#include "jpeg/jpeg_test_util.h"
#include "platform/stream.h"

namespace pelmora {
namespace {

using test::GrayNoise;
using test::Noise;
using test::Picture;
using test::SameState;
using test::WriterPictures;

// Sets the global vector level for as long as the guard lives and puts back the level it found, so
// an ASSERT that leaves the test early still hands later tests the level they started with.
class LevelGuard {
 public:
  explicit LevelGuard(int level) : saved_(jpeg::VectorLevel()) { jpeg::SetVectorLevel(level); }
  ~LevelGuard() { jpeg::SetVectorLevel(saved_); }

 private:
  // The level read before the change, restored by the destructor.
  int saved_;
};

// One write's result: the encoded bytes and the manager's state afterwards, so a write with a plan
// can be compared with one without on both.
struct Written {
  std::vector<uint8_t> bytes;
  FormatManagerState state;
};

// Each call uses a fresh manager, so nothing from an earlier write or read reaches the comparison;
// Compression 22 asks for progressive and 0 for baseline, and a null plan makes the writer compute
// its own transform.
Written Write(const Dib& dib, int quality, bool progressive,
              std::shared_ptr<const JpegForwardPlan> plan) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  manager.Compression = progressive ? 22 : 0;
  manager.JpegPlan = std::move(plan);
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJPEG, &dib);
  // The bytes are copied out of the stream before it is destroyed at the return.
  return {std::vector<uint8_t>(stream.Data().begin(), stream.Data().end()), manager.State()};
}

// Checks that the two halves, ForwardOutputs (no quantisation) followed by Quantise, give exactly
// the coefficients of Forward, for every quality, both base tables and every vector level.
TEST(JpegForwardPlan, SplitTransformGivesTheForwardBitsOnEveryPath) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    // Eight rows read with a stride of 12, so the rows are not packed and the transform has to
    // step by the stride.
    uint8_t samples[8 * 12];
    for (uint8_t& s : samples) {
      const int mode = trial % 3;  // noise, ramps, extremes
      // The ramp peaks at 95 * 2 + 49 = 239 and never wraps; the extremes mode gives only 0 or
      // 255.
      s = static_cast<uint8_t>(mode == 0   ? rng()
                               : mode == 1 ? (&s - samples) * 2 + trial % 50
                                           : (rng() & 1) * 255);
    }
    alignas(32) float outputs[64];
    {
      // The level cycles over the trials, so outputs made on any path must quantise identically on
      // every other path.
      LevelGuard guard(trial % (jpeg::MaxVectorLevel() + 1));  // made on any path
      TpelDCT::ForwardOutputs(samples, 12, outputs);
    }
    for (int quality = 1; quality <= 100; ++quality) {
      TpelDCT dct;
      // Odd trials use the luminance base table, even trials the chrominance one.
      const auto table = jpeg::ScaledQuantTable(
          trial & 1 ? jpeg::kLuminanceBase : jpeg::kChrominanceBase, quality);
      dct.SetForwardMultipliers(table.data());
      for (int level = 0; level <= jpeg::MaxVectorLevel(); ++level) {
        LevelGuard guard(level);
        int16_t whole[64], split[64];
        dct.Forward(samples, 12, whole);
        dct.Quantise(outputs, split);
        // Exact equality, not a tolerance: the split is only usable if it reproduces every bit.
        ASSERT_TRUE(std::equal(whole, whole + 64, split))
            << "trial " << trial << ", quality " << quality << ", level " << level;
      }
    }
  }
}

// One plan per picture, reused for 100 qualities in both modes; both the bytes and the manager's
// state must match the write without a plan.
TEST(JpegForwardPlan, WritesWithThePlanAreByteIdentical) {
  const std::vector<Picture> pictures = WriterPictures();
  ASSERT_GE(pictures.size(), 12u);  // the photos of tests/data were read
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const auto plan = JpegForwardPlan::Make(*picture.dib);
    ASSERT_TRUE(plan);
    // The plan holds one component per channel of the picture: 3 for colour, 1 for gray.
    ASSERT_EQ(plan->components.size(), picture.components);
    EXPECT_TRUE(plan->MadeFrom(*picture.dib));
    for (int quality = 1; quality <= 100; ++quality)
      for (const bool progressive : {false, true}) {
        const Written without = Write(*picture.dib, quality, progressive, nullptr);
        const Written with = Write(*picture.dib, quality, progressive, plan);
        ASSERT_EQ(without.state.lastError, ecNone);
        // A minimum size keeps two empty or truncated outputs from passing the equality below.
        ASSERT_GT(without.bytes.size(), 100u);
        ASSERT_TRUE(with.bytes == without.bytes)
            << "quality " << quality << (progressive ? " progressive" : " baseline");
        // The plan must not change what the manager reports after the write, not just the bytes.
        ASSERT_TRUE(SameState(with.state, without.state)) << "quality " << quality;
      }
  }
}

// Plans made by several threads must hold the same floats as a plan made by one thread, compared
// with memcmp rather than a tolerance.
TEST(JpegForwardPlan, PlansMadeByManyThreadsHoldTheSameOutputs) {
  std::vector<Picture> pictures = WriterPictures();
  // Uneven bands: 44 MCU rows of colour, 88 block rows of gray.
  pictures.push_back({"37x700", Noise(37, 700, 24, 11), 3});
  pictures.push_back({"37x700 gray", GrayNoise(37, 700, false, 12), 1});
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const auto one = JpegForwardPlan::Make(*picture.dib, 1);
    ASSERT_TRUE(one);
    // 64 threads is more than either picture's 44 or 88 rows, and 44 divides by neither 3 nor 8,
    // so some threads get uneven bands or none at all.
    for (const int threads : {2, 3, 8, 64}) {
      const auto many = JpegForwardPlan::Make(*picture.dib, threads);
      ASSERT_TRUE(many);
      ASSERT_EQ(many->components.size(), one->components.size());
      EXPECT_TRUE(many->MadeFrom(*picture.dib));
      for (size_t c = 0; c < one->components.size(); ++c) {
        const JpegForwardPlan::Component& a = one->components[c];
        const JpegForwardPlan::Component& b = many->components[c];
        ASSERT_EQ(a.blockRows, b.blockRows);
        ASSERT_EQ(a.blockColumns, b.blockColumns);
        // Widened to size_t before multiplying; the 88 block rows of the gray picture, with 37
        // columns rounded up to 5 blocks, give 88 * 5 * 64 = 28160 floats.
        const size_t floats = static_cast<size_t>(a.blockRows) * a.blockColumns * 64;
        EXPECT_EQ(std::memcmp(a.outputs.get(), b.outputs.get(), floats * sizeof(float)), 0)
            << threads << " threads, component " << c;
      }
    }
  }
}

// A plan made on one vector level must give the same bytes when the write runs on any level,
// baseline and progressive.
TEST(JpegForwardPlan, PlanMadeOnOnePathServesEveryOther) {
  const std::vector<Picture> pictures = WriterPictures();
  for (const Picture& picture : pictures) {
    // Only pictures at most 64 pixels wide and the testorig pictures go through the full
    // level-by-level grid.
    if (picture.dib->Width() > 64 && picture.name.find("testorig") == std::string::npos) continue;
    SCOPED_TRACE(picture.name);
    for (int madeAt = 0; madeAt <= jpeg::MaxVectorLevel(); ++madeAt) {
      std::shared_ptr<const JpegForwardPlan> plan;
      {
        LevelGuard guard(madeAt);
        plan = JpegForwardPlan::Make(*picture.dib);
      }
      for (int level = 0; level <= jpeg::MaxVectorLevel(); ++level) {
        LevelGuard guard(level);
        for (const int quality : {1, 2, 37, 75, 98, 100})
          for (const bool progressive : {false, true}) {
            const Written without = Write(*picture.dib, quality, progressive, nullptr);
            const Written with = Write(*picture.dib, quality, progressive, plan);
            ASSERT_TRUE(with.bytes == without.bytes)
                << "made at " << madeAt << ", written at " << level << ", quality " << quality;
          }
      }
    }
  }
}

// MadeFrom ties a plan to the DIB it was made from, not to its contents; for any other DIB the
// plan must be ignored and the bytes equal a plain write.
TEST(JpegForwardPlan, IgnoredForAnyOtherPicture) {
  const auto a = Noise(37, 21, 24, 21);
  const auto plan = JpegForwardPlan::Make(*a);
  ASSERT_TRUE(plan);
  // The same size and the same pixels in another DIB, a changed copy, a gray picture.
  auto same = a->Clone();
  auto changed = a->Clone();
  // One byte of the copy is changed, so its pixels no longer match the plan's source.
  changed->bits[100] ^= 0x55;
  const auto gray = GrayNoise(37, 21, false, 22);
  for (const Dib* other : {same.get(), changed.get(), gray.get()}) {
    EXPECT_FALSE(plan->MadeFrom(*other));
    for (const int quality : {30, 90}) {
      const Written without = Write(*other, quality, false, nullptr);
      EXPECT_TRUE(Write(*other, quality, false, plan).bytes == without.bytes);
    }
  }
  // A colour table that turns the same 8-bit pixels gray changes what is written.
  auto mapped = Noise(19, 11, 8, 23);
  const auto mappedPlan = JpegForwardPlan::Make(*mapped);
  ASSERT_TRUE(mappedPlan);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    // Every entry becomes gray v, v, v, so the picture is now written from different colours.
    mapped->colors[i] = RgbQuad{v, v, v, 0};
  }
  EXPECT_FALSE(mappedPlan->MadeFrom(*mapped));
  EXPECT_TRUE(Write(*mapped, 50, true, mappedPlan).bytes ==
              Write(*mapped, 50, true, nullptr).bytes);
}

// A 16-bit and a 4-bit DIB, and a width of 70000, more than the 65535 a JPEG frame header can
// hold, all get no plan.
TEST(JpegForwardPlan, NoPlanForPicturesTheWriterRefuses) {
  EXPECT_FALSE(JpegForwardPlan::Make(*Dib::Create(8, 8, 16)));
  EXPECT_FALSE(JpegForwardPlan::Make(*Dib::Create(8, 8, 4)));
  EXPECT_FALSE(JpegForwardPlan::Make(*Dib::Create(70000, 1, 24)));
}

}  // namespace
}  // namespace pelmora
