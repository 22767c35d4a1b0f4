// The internal JPEG work hands the run's transform plan to the writer: every figure, the kept
// stream and the format manager's state are those of the same work without a plan, and the
// manager does not keep the plan after the write.
#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"
#include "analysis/candidate_work.h"
#include "codecs/format_manager.h"
#include "codecs/jpeg/jpeg_forward_plan.h"

namespace pelmora {
namespace {

struct Worked {
  CandidateOutcome outcome;
  FormatManagerState state;
  bool managerKeptPlan = false;
};

Worked Work(const CandidateOptions& options, int quality) {
  TpelImageFileMgr manager;
  manager.Compression = 22;  // left behind by a progressive Image 1: the writes are progressive
  ThreadFormatManager scope(manager);
  Worked w;
  w.outcome = WorkInternalJpeg(options, quality, nullptr);
  w.state = manager.State();
  w.managerKeptPlan = manager.JpegPlan != nullptr;
  return w;
}

TEST(InternalJpegWork, ThePlanReachesTheWriterAndChangesNoFigure) {
  const auto reference = test::Picture(203, 141, 24, [](int x, int y) {
    return (x * 255 / 203) << 16 | (y * 255 / 141) << 8 | (test::Noise(x, y) & 0x3F);
  });
  CandidateOptions options;
  options.reference = reference.get();
  options.userSimilarity = 0;  // every outcome keeps its stream
  options.image1FileSize = 86000;
  CandidateOptions planned = options;
  planned.jpegPlan = JpegForwardPlan::Make(*reference);
  ASSERT_TRUE(planned.jpegPlan);

  // A plan of other pixels passed off as the reference's: what it changes shows it was used.
  const auto other = test::Picture(203, 141, 24, test::Blocks);
  auto impostor = std::const_pointer_cast<JpegForwardPlan>(JpegForwardPlan::Make(*other));
  impostor->source = reference.get();
  impostor->pixels = reference->bits.data();
  CandidateOptions fooled = options;
  fooled.jpegPlan = impostor;

  for (const int quality : {1, 40, 76, 100}) {
    SCOPED_TRACE(quality);
    const Worked without = Work(options, quality);
    const Worked with = Work(planned, quality);
    const CandidateRecord &a = without.outcome.record, &b = with.outcome.record;
    ASSERT_TRUE(without.outcome.measured);
    EXPECT_TRUE(with.outcome.measured);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.size, a.size);
    EXPECT_EQ(b.sizePercent, a.sizePercent);
    EXPECT_EQ(b.rgb, a.rgb);
    EXPECT_EQ(b.gray, a.gray);
    EXPECT_EQ(b.ssim, a.ssim);
    EXPECT_EQ(b.error, a.error);
    ASSERT_FALSE(without.outcome.bytes.empty());
    EXPECT_TRUE(with.outcome.bytes == without.outcome.bytes);
    EXPECT_EQ(with.state.quality, without.state.quality);
    EXPECT_EQ(with.state.compression, without.state.compression);
    EXPECT_EQ(with.state.interlaced, without.state.interlaced);
    EXPECT_EQ(with.state.lastError, without.state.lastError);
    EXPECT_TRUE(SameImageInfo(with.state.info, without.state.info));
    EXPECT_FALSE(with.managerKeptPlan);
    EXPECT_FALSE(Work(fooled, quality).outcome.bytes == without.outcome.bytes);
  }
}

}  // namespace
}  // namespace pelmora
