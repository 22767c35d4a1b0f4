/*
 * Tests TpelImage and TpelImageInfo. ColorsUsed is checked at each bit depth against a plain
 * std::set. Other tests cover the size setters, the OnChange callback and the ownership passed
 * through AttachHandle, ReleaseHandle and Clear. Pixel access and format detection (RGB, grey or
 * palette) are checked too. File tests cover failed loads, file sizes past 32 bits, and refused or
 * successful saves that must keep existing files, permissions and links. The resolution getters
 * and setters, deep copying of Exif data and Reset end the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "codecs/format_manager.h"
#include "imaging/image.h"
#include "platform/file_util.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

// Every pixel gets the bytes b, g, r in that stored order.
std::unique_ptr<Dib> Filled24(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  auto dib = Dib::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib->StoredRow(y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return dib;
}

TEST(Image, ColorsUsedCountsDistinctColours) {
  TpelImage image;
  EXPECT_EQ(image.ColorsUsed(), 0u);  // empty image: no rows

  image.AttachHandle(Filled24(7, 5, 1, 2, 3));
  EXPECT_EQ(image.ColorsUsed(), 1u);
  // Row 2, byte 3 is the first byte of pixel 1; changing it makes a second colour.
  image.DibHandle()->StoredRow(2)[3] = 9;
  EXPECT_EQ(image.ColorsUsed(), 2u);

  // 32-bit pixels that differ only in the fourth byte are one colour.
  auto dib32 = Dib::Create(4, 2, 32);
  // Only the fourth byte of each 4-byte pixel varies; the other three stay zero.
  for (int i = 0; i < 8; ++i) dib32->bits[i * 4 + 3] = static_cast<uint8_t>(i * 30);
  image.AttachHandle(std::move(dib32));
  EXPECT_EQ(image.ColorsUsed(), 1u);

  // 1-bit, width 10, every pixel index 1: padding bits do not count.
  auto dib1 = Dib::Create(10, 3, 1);
  // At 1 bit, width 10 uses byte 0 (pixels 0 to 7) and the two top bits of byte 1 (pixels 8 and
  // 9). The low bits of byte 1 and bytes 2 and 3 lie outside the picture, so their set bits must
  // be ignored.
  for (int y = 0; y < 3; ++y) {
    uint8_t* row = dib1->StoredRow(y);
    row[0] = 0xFF;
    row[1] = 0xC0;
    row[2] = 0x0F;  // padding
    row[3] = 0x5A;
  }
  image.AttachHandle(std::move(dib1));
  EXPECT_EQ(image.ColorsUsed(), 1u);

  // 16-bit: 5 bits per channel, bit 15 ignored.
  auto dib16 = Dib::Create(2, 1, 16);
  // The two pixel words are 0x001F and 0x801F, differing only in bit 15.
  dib16->bits[0] = 0x1F, dib16->bits[1] = 0x00;
  dib16->bits[2] = 0x1F, dib16->bits[3] = 0x80;
  image.AttachHandle(std::move(dib16));
  EXPECT_EQ(image.ColorsUsed(), 1u);

  // Many colours, some repeated, at both ends of the range (the set covers all 2^24 colours),
  // counted against a plain set; and the 16-bit reading of the same bytes.
  for (const int bits : {24, 32, 16}) {
    auto many = Dib::Create(257, 301, bits);
    // A linear congruential generator gives repeatable colours. Pixels with (x + y) % 7 == 0 get 0
    // for even x and 0xFFFFFF for odd x, for example x = 1, y = 6; the others get 18 bits of the
    // state.
    uint32_t state = 12345;
    std::set<uint32_t> expected;
    for (int y = 0; y < 301; ++y)
      for (int x = 0; x < 257; ++x) {
        state = state * 1664525u + 1013904223u;
        const uint32_t colour = (x + y) % 7 == 0 ? 0xFFFFFFu * (x & 1) : (state >> 8) & 0x3FFFFu;
        uint8_t* p = many->StoredRow(y) + x * (bits / 8);
        if (bits == 16) {
          // The low two bytes form the 16-bit word, and its three 5-bit fields are packed into one
          // key per distinct colour, e.g. word 0x7FFF gives 0x1F1F1F.
          p[0] = static_cast<uint8_t>(colour), p[1] = static_cast<uint8_t>(colour >> 8);
          const unsigned word = colour & 0x7FFF;
          expected.insert(((word & 31) << 16) | (((word >> 5) & 31) << 8) | (word >> 10));
        } else {
          // The three low bytes are stored; in the 32-bit pass the fourth byte keeps whatever
          // Dib::Create put there.
          p[0] = static_cast<uint8_t>(colour), p[1] = static_cast<uint8_t>(colour >> 8);
          p[2] = static_cast<uint8_t>(colour >> 16);
          expected.insert(colour & 0xFFFFFF);
        }
      }
    image.AttachHandle(std::move(many));
    EXPECT_EQ(image.ColorsUsed(), expected.size()) << bits << " bits";
  }
}

TEST(Image, SizeSettersAndOwnership) {
  TpelImage image;
  image.SetPixelFormat(pfRGB24);
  image.SetWidth(10);
  image.SetHeight(100);
  ASSERT_FALSE(image.IsEmpty());
  const Dib* before = image.DibHandle();
  // With the same absolute height the sign is stored and no new DIB is made.
  image.SetHeight(-100);  // same absolute height: stored, DIB kept
  EXPECT_EQ(image.Height(), -100);
  EXPECT_EQ(image.DibHandle(), before);

  int changes = 0;
  // OnChange fires once for a SetWidth that changes the size.
  image.OnChange = [&] { ++changes; };
  image.SetWidth(12);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(image.Width(), 12);

  // After ReleaseHandle the image still shows the DIB (not empty, same pointer) but no longer owns
  // it, so Clear empties the image and the released DIB survives.
  auto released = image.ReleaseHandle();
  EXPECT_FALSE(image.IsEmpty());
  EXPECT_EQ(image.DibHandle(), released.get());
  image.Clear();
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_NE(released, nullptr);  // still alive: the image did not own it
}

TEST(Image, PixelColorAndPixelFormat) {
  TpelImage image;
  auto dib = Dib::Create(2, 2, 24);
  uint8_t* top = dib->RowFromTop(0);
  top[3] = 10, top[4] = 20, top[5] = 30;
  image.AttachHandle(std::move(dib));
  // The top row's pixel 1 holds bytes 10, 20, 30, which come out as 0x0A141E, first byte highest;
  // x = 2 and x = -1 lie outside and give 0xFFFFFFFF.
  EXPECT_EQ(image.PixelColor(1, 0), 0x000A141Eu);
  EXPECT_EQ(image.PixelColor(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(image.PixelColor(-1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(image.GetPixelFormat(), pfRGB24);
  EXPECT_EQ(image.ScanLinePtr(0), image.DibHandle()->RowFromTop(0));
  // A row index past the end, 99 here, gives the last row of the 2-row image.
  EXPECT_EQ(image.ScanLinePtr(99), image.DibHandle()->RowFromTop(1));

  auto gray = Dib::Create(4, 1, 8);
  for (int i = 0; i < 256; ++i) gray->colors[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  image.AttachHandle(std::move(gray));
  // A full grey ramp palette reads as pfGray8; a single non-grey entry, as at index 7 below, makes
  // it pfPal8.
  EXPECT_EQ(image.GetPixelFormat(), pfGray8);
  auto pal = Dib::Create(4, 1, 8);
  pal->colors[7] = RgbQuad{1, 2, 3, 0};
  image.AttachHandle(std::move(pal));
  EXPECT_EQ(image.GetPixelFormat(), pfPal8);
}

TEST(Image, FailedLoadKeepsPreviousPicture) {
  test::TempDir dir;
  TpelImage image;
  image.AttachHandle(Filled24(3, 3, 5, 5, 5));
  const std::string junk = dir.File("junk.bmp");
  std::FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("this is not an image at all", f);
  std::fclose(f);
  // The failed load reports its code both from LoadFromFile and through the shared file manager,
  // and the 3 x 3 picture stays.
  const uint8_t error = image.LoadFromFile(junk);
  EXPECT_NE(error, ecNone);
  EXPECT_EQ(ImageFileManager().LastError(), error);
  ASSERT_FALSE(image.IsEmpty());
  EXPECT_EQ(image.Width(), 3);
}

TEST(Image, FileSizesPastFourGigabytesAreKept) {
  // A small BMP followed by zeros up to 4 GiB + 220062 bytes: a sparse file, nothing on disk.
  test::TempDir dir;
  const std::string path = dir.File("huge.bmp");
  TpelImage image;
  image.AttachHandle(Filled24(8, 8, 1, 2, 3));
  ASSERT_EQ(image.SaveToFile(path), ecNone);
  // 4 GiB + 220062 does not fit in 32 bits; the test checks that FileSize keeps the full 64-bit
  // value after loading.
  const uint64_t size = (uint64_t{4} << 30) + 220062;
  std::filesystem::resize_file(path, size);
  TpelImage read;
  read.LoadFromFile(path);
  ASSERT_FALSE(read.IsEmpty());
  EXPECT_EQ(read.ImageInfo().FileSize, size);
}

TEST(Image, ARefusedWriteLeavesTheFileAsItWas) {
  test::TempDir dir;
  TpelImage image;
  image.AttachHandle(Filled24(8, 8, 1, 2, 3));
  // A refused write neither alters an existing file nor creates a new one: the directory must list
  // only out.pbm afterwards.
  const std::string path = dir.File("out.pbm");  // colour into a bilevel format: refused
  std::ofstream(path) << "old";
  EXPECT_NE(image.SaveToFile(path), ecNone);
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_NE(image.SaveToFile(dir.File("new.pbm")), ecNone);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"out.pbm"});
  // A write that works replaces the file and keeps its permissions.
  ::chmod(path.c_str(), 0600);
  const std::string bmp = dir.File("out.bmp");
  std::ofstream(bmp) << "old";
  ::chmod(bmp.c_str(), 0640);
  ASSERT_EQ(image.SaveToFile(bmp), ecNone);
  EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 8 * 8 * 3);
  EXPECT_EQ(std::filesystem::status(bmp).permissions(), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::group_read);
  // Written through a link, the link stays and the file it names is replaced.
  const std::string link = dir.File("link.bmp");
  std::ofstream(dir.File("target.bmp")) << "old";
  std::filesystem::create_symlink(dir.File("target.bmp"), link);
  // Saving through the symbolic link leaves it a link and writes the 246-byte BMP into target.bmp.
  ASSERT_EQ(image.SaveToFile(link), ecNone);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::file_size(dir.File("target.bmp")), 54u + 8 * 8 * 3);
}

TEST(ImageInfo, ResolutionUnits) {
  TpelImageInfo info;
  // 3780 per metre reads as 3780 * 0.0254 = 96.012 with unit 0 and as 37.8 with unit 1; unit 5
  // gives 0.
  info.XResolutionPerMetre = 3780;
  info.ResolutionUnit = 0;
  EXPECT_NEAR(info.GetXResolution(), 96.012, 1e-9);
  info.ResolutionUnit = 1;
  EXPECT_NEAR(info.GetXResolution(), 37.8, 1e-9);
  info.ResolutionUnit = 5;
  EXPECT_EQ(info.GetXResolution(), 0);
  info.ResolutionUnit = 0;
  info.Modified = false;
  // Setting the value the getter returned leaves Modified false; 72 with unit 0 stores 72 /
  // 0.0254, about 2834.6 per metre.
  info.SetXResolution(info.GetXResolution());
  EXPECT_FALSE(info.Modified);  // same value: nothing changes
  info.SetYResolution(72);
  EXPECT_TRUE(info.Modified);
  EXPECT_NEAR(info.YResolutionPerMetre, 72 / 0.0254, 1e-6);

  info.Exif = std::make_unique<TpelImageExifInfo>();
  // Tag 271 of type 2 with a count of 4 holds "abc" plus its terminating zero.
  info.Exif->tags.push_back({271, 2, 4, {'a', 'b', 'c', 0}});
  // Copying deep-copies Exif: a separate object with equal contents.
  TpelImageInfo copy(info);
  ASSERT_NE(copy.Exif, nullptr);
  EXPECT_NE(copy.Exif.get(), info.Exif.get());
  EXPECT_EQ(*copy.Exif, *info.Exif);
  // Reset drops Exif and sets FileFormat to ffBMP and ResolutionUnit to 6.
  copy.Reset();
  EXPECT_EQ(copy.Exif, nullptr);
  EXPECT_EQ(copy.FileFormat, ffBMP);
  EXPECT_EQ(copy.ResolutionUnit, 6);
}

}  // namespace
}  // namespace pelmora
