// The internal JPEG work hands the run's transform plan to the writer: every figure, the kept
// stream and the format manager's state are those of the same work without a plan, and the
// manager does not keep the plan after the write. Its read-back takes the coefficients from the
// write: every figure is that of the file written and read back through the reader.
#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"
#include "analysis/candidate_work.h"
#include "analysis/similarity.h"
#include "codecs/format_manager.h"
#include "codecs/jpeg/jpeg_forward_plan.h"
#include "platform/stream.h"

namespace pelmora {
namespace {

struct Worked {
  CandidateOutcome outcome;
  FormatManagerState state;
  bool managerKeptPlan = false;
  bool managerKeptBlocks = false;
};

// Compression 22 is what a progressive Image 1 leaves behind: the writes are progressive then.
Worked Work(const CandidateOptions& options, int quality, uint8_t compression = 22) {
  TpelImageFileMgr manager;
  manager.Compression = compression;
  ThreadFormatManager scope(manager);
  Worked w;
  w.outcome = WorkInternalJpeg(options, quality, nullptr);
  w.state = manager.State();
  w.managerKeptPlan = manager.JpegPlan != nullptr;
  w.managerKeptBlocks = manager.JpegBlocks != nullptr;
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

TEST(InternalJpegWork, FiguresAreThoseOfTheFileReadBackAtEveryQuality) {
  TpelImageFileMgr loader;
  std::vector<std::unique_ptr<Dib>> references;
  references.push_back(loader.LoadFromFile(test::DataPath("photos/chelsea.png")));
  references.push_back(test::Picture(203, 141, 24, [](int x, int y) {
    return (x * 255 / 203) << 16 | (y * 255 / 141) << 8 | (test::Noise(x, y) & 0x3F);
  }));
  references.push_back(test::Picture(77, 45, 24, test::Noise));
  for (const auto& reference : references) {
    ASSERT_TRUE(reference);
    SCOPED_TRACE(reference->Width());
    CandidateOptions options;
    options.reference = reference.get();
    options.userSimilarity = 0;  // every outcome keeps its stream
    options.image1FileSize = 86000;
    options.jpegPlan = JpegForwardPlan::Make(*reference);
    for (const uint8_t compression : {uint8_t{0}, uint8_t{22}}) {
      for (int quality = 1; quality <= 100; ++quality) {
        SCOPED_TRACE(quality);
        const Worked worked = Work(options, quality, compression);
        // The file as a user gets it: written, then read by a manager of its own.
        TpelImageFileMgr writer;
        writer.SetQuality(quality);
        writer.Compression = compression;
        MemoryStream file;
        writer.SaveToStream(&file, ffJPEG, reference.get());
        ASSERT_EQ(writer.LastError(), ecNone);
        TpelImageFileMgr reader;
        file.Seek(0);
        const std::unique_ptr<Dib> decoded = reader.LoadFromStream(&file, ffJPEG);
        ASSERT_TRUE(decoded);
        const SimilarityMeasures m = MeasureSimilarities(*reference, *decoded, false, nullptr);
        const CandidateRecord& r = worked.outcome.record;
        ASSERT_TRUE(worked.outcome.measured);
        const std::vector<uint8_t> written(file.Data().begin(), file.Data().end());
        ASSERT_TRUE(worked.outcome.bytes == written);
        ASSERT_EQ(r.size, file.Data().size());
        ASSERT_EQ(r.rgb, m.rgb);
        ASSERT_EQ(r.gray, m.gray);
        ASSERT_EQ(r.ssim, m.ssim);
        ASSERT_EQ(worked.state.lastError, reader.LastError());
        ASSERT_TRUE(SameImageInfo(worked.state.info, reader.State().info));
        ASSERT_FALSE(worked.managerKeptBlocks);
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
