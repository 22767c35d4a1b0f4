// A read that takes its blocks from the record of the write that made the bytes gives what
// decoding those bytes gives: the pixels, the error, the information, the manager's state and
// the bytes consumed, for photos and synthetic pictures at every quality. The record is taken
// only for the bytes it describes, and only baseline writes fill it.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/format_manager.h"
#include "codecs/jpeg/jpeg_forward_plan.h"
#include "codecs/jpeg/jpeg_written_blocks.h"
#include "jpeg/jpeg_test_util.h"
#include "platform/stream.h"

namespace pelmora {
namespace {

using test::Picture;
using test::SameState;
using test::WriterPictures;

struct Written {
  std::vector<uint8_t> bytes;
  std::shared_ptr<JpegWrittenBlocks> record;
};

Written Write(const Dib& dib, int quality, bool progressive,
              std::shared_ptr<const JpegForwardPlan> plan = nullptr) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  manager.Compression = progressive ? 22 : 0;
  manager.JpegPlan = std::move(plan);
  manager.JpegBlocks = std::make_shared<JpegWrittenBlocks>();
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJPEG, &dib);
  EXPECT_EQ(manager.LastError(), ecNone);
  return {std::vector<uint8_t>(stream.Data().begin(), stream.Data().end()), manager.JpegBlocks};
}

struct Read {
  std::unique_ptr<Dib> dib;
  FormatManagerState state;
  int64_t position = 0;
};

Read ReadBack(const std::vector<uint8_t>& bytes, std::shared_ptr<JpegWrittenBlocks> record) {
  TpelImageFileMgr manager;
  manager.JpegBlocks = std::move(record);
  MemoryStream stream;
  stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.Seek(0);
  Read read;
  read.dib = manager.LoadFromStream(&stream, ffJPEG);
  read.state = manager.State();
  read.position = stream.Position();
  return read;
}

bool SameDib(const Dib* a, const Dib* b) {
  if (!a || !b) return a == b;
  return a->Width() == b->Width() && a->Height() == b->Height() && a->BitCount() == b->BitCount() &&
         a->bits == b->bits && a->colors == b->colors &&
         std::memcmp(&a->header, &b->header, sizeof a->header) == 0;
}

void ExpectSameRead(const Read& decoded, const Read& taken) {
  EXPECT_TRUE(SameDib(decoded.dib.get(), taken.dib.get()));
  EXPECT_TRUE(SameState(decoded.state, taken.state));
  EXPECT_EQ(decoded.position, taken.position);
}

TEST(JpegWrittenBlocks, TakingTheBlocksReadsWhatDecodingTheBytesReads) {
  std::vector<Picture> pictures = WriterPictures();
  ASSERT_GE(pictures.size(), 12u);  // the photos of tests/data were read
  pictures.push_back({"600x16 colour", test::Noise(600, 16, 24, 31), 3});
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const auto plan = JpegForwardPlan::Make(*picture.dib);  // as an analysis writes
    for (int quality = 1; quality <= 100; ++quality) {
      SCOPED_TRACE(quality);
      const Written written = Write(*picture.dib, quality, false, plan);
      ASSERT_TRUE(written.record->Filled());
      ASSERT_EQ(written.record->components.size(), picture.components);
      const Read decoded = ReadBack(written.bytes, nullptr);
      ASSERT_TRUE(decoded.dib);
      ASSERT_EQ(decoded.state.lastError, ecNone);
      ExpectSameRead(decoded, ReadBack(written.bytes, written.record));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(JpegWrittenBlocks, LargePicturesGiveTheirBlocksBackAsTheReadPassesThem) {
  // 202 block columns: the luma blocks cross 2 MB boundaries inside block rows 81 and 162, the
  // latter the first row of an MCU row, so a release that ran ahead of the read would show.
  const auto dib = test::Noise(1616, 1328, 24, 61);
  for (const int quality : {30, 95}) {
    const Written written = Write(*dib, quality, false);
    ASSERT_TRUE(written.record->Filled());
    const Read decoded = ReadBack(written.bytes, nullptr);
    ExpectSameRead(decoded, ReadBack(written.bytes, written.record));
    EXPECT_FALSE(written.record->Filled());  // used up by the read
    EXPECT_TRUE(written.record->components.empty());
  }
}

TEST(JpegWrittenBlocks, TheBlocksComeFromTheRecord) {
  // The scan's entropy-coded data zeroed in place: decoding gives other pixels, taking the
  // blocks gives the written ones. This is what shows the record is used at all.
  const auto dib = test::Noise(64, 48, 24, 41);
  const Written written = Write(*dib, 75, false);
  ASSERT_TRUE(written.record->Filled());
  std::vector<uint8_t> zeroed = written.bytes;
  std::fill(zeroed.begin() + static_cast<ptrdiff_t>(written.record->ScanBegin()),
            zeroed.begin() + static_cast<ptrdiff_t>(written.record->scanEnd), uint8_t{0});
  const Read original = ReadBack(written.bytes, nullptr);
  const Read taken = ReadBack(zeroed, written.record);
  EXPECT_TRUE(SameDib(original.dib.get(), taken.dib.get()));
  EXPECT_FALSE(SameDib(original.dib.get(), ReadBack(zeroed, nullptr).dib.get()));
}

TEST(JpegWrittenBlocks, OtherBytesAreDecoded) {
  const auto dib = test::Noise(40, 24, 24, 51);
  const Written at75 = Write(*dib, 75, false);
  ASSERT_TRUE(at75.record->Filled());
  // Bytes of another write: another quality (other tables and lengths), another picture of the
  // same size, the same bytes with data after them, and the same bytes cut short.
  const auto other = test::Noise(40, 24, 24, 52);
  std::vector<uint8_t> longer = at75.bytes;
  longer.insert(longer.end(), {0xFF, 0xD9});
  std::vector<uint8_t> shorter(at75.bytes.begin(), at75.bytes.end() - 40);
  for (const std::vector<uint8_t>& bytes :
       {Write(*dib, 76, false).bytes, Write(*other, 75, false).bytes, longer, shorter}) {
    const Read decoded = ReadBack(bytes, nullptr);
    ExpectSameRead(decoded, ReadBack(bytes, at75.record));
  }
  // A progressive write or a failed one leaves the record empty.
  EXPECT_FALSE(Write(*dib, 75, true).record->Filled());
  TpelImageFileMgr manager;
  manager.JpegBlocks = at75.record;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJPEG, Dib::Create(8, 8, 16).get());
  EXPECT_NE(manager.LastError(), ecNone);
  EXPECT_FALSE(at75.record->Filled());
}

}  // namespace
}  // namespace pelmora
