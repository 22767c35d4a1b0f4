/*
 * Builds test pictures and moves them through the format manager in memory, plus decoders that run
 * outside tools and parse their PNM output. MakePicture fills the colour table first for depths up
 * to 8 bits, then every pixel row. LoadBytes and SaveBytes each make a new TpelImageFileMgr, so no
 * compression setting, error or info record carries over between calls. ExpectReadCodes passes
 * each damaged file through LoadBytes and checks the result with ExpectRead.
 */
#include "support/side_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/stream.h"

namespace pelmora::test {

std::unique_ptr<Dib> MakePicture(int bits, Kind kind, int width, int height) {
  auto dib = Dib::Create(width, height, bits);
  // If creation fails, the function returns null before any table entry or row is touched.
  if (!dib) return nullptr;
  if (bits <= 8) {
    // The table has 2^bits entries, so 4 bits gives 16.
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
      // Spreads the levels evenly over 0..255. With 16 entries, i=5 gives 5*255/15 = 85. The
      // entries==1 guard avoids dividing by zero.
      const int level = entries == 1 ? 0 : i * 255 / (entries - 1);
      RgbQuad& c = dib->colors[i];
      switch (kind) {
        case Kind::GrayBlackFirst:
          c = RgbQuad{uint8_t(level), uint8_t(level), uint8_t(level), 0};
          break;
        case Kind::GrayWhiteFirst:
          c = RgbQuad{uint8_t(255 - level), uint8_t(255 - level), uint8_t(255 - level), 0};
          break;
        default:
          // Palette and Rgb both come here, and the other two channels are worked out from i and
          // masked to a byte. For i=3, green is 291&255 = 35 and blue is 255-159 = 96.
          c = RgbQuad{uint8_t(level), uint8_t((i * 97) & 255), uint8_t(255 - (i * 53 & 255)), 0};
      }
    }
  }
  // A fixed seed makes the noise, and so every picture of a given size and depth, the same on each
  // call.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int y = 0; y < height; ++y) {
    // The 1-bit and 4-bit cases OR bits into the row, so they depend on the row starting at zero.
    uint8_t* row = dib->StoredRow(y);
    for (int x = 0; x < width; ++x) {
      // Left third: flat runs; middle: a ramp; right: noise.
      uint32_t v = x < width / 3 ? (y / 4) * 37 : x < 2 * width / 3 ? x * 3 + y : next();
      switch (bits) {
        case 1:
          // The low bit of v sets one bit, most significant first. For x=10, that is byte 1 with
          // mask 0x80>>2 = 0x20.
          if (v & 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        // Even x fills the high nibble and odd x the low one. For x=3, that is the low nibble of
        // byte 1.
        case 4: row[x >> 1] |= uint8_t((x & 1) ? (v & 15) : ((v & 15) << 4)); break;
        case 8: row[x] = uint8_t(v); break;
        case 15:
        // Two bytes, low byte first. The high byte is masked with 0x7F, so its top bit is always
        // clear.
        case 16: row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t((v >> 8) & 0x7F); break;
        case 24:
          row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 3),
                  row[3 * x + 2] = uint8_t(v * 7);
          break;
        case 32:
          row[4 * x] = uint8_t(v), row[4 * x + 1] = uint8_t(v >> 3),
                  row[4 * x + 2] = uint8_t(v * 7);
          // The fourth byte is always 0.
          row[4 * x + 3] = 0;
          break;
      }
    }
  }
  return dib;
}

Loaded LoadBytes(const std::vector<uint8_t>& bytes, ImageFileFormat format, TpelImageInfo* info) {
  TpelImageFileMgr manager;
  MemoryStream stream(bytes);
  Loaded result;
  result.dib = manager.LoadFromStream(&stream, format);
  result.error = manager.LastError();
  // The info record is copied whether or not the load succeeded.
  if (info) *info = manager.ImageInfo();
  return result;
}

void ExpectRead(const Loaded& read, ErrorCode error, bool image) {
  EXPECT_EQ(read.error, error);
  EXPECT_EQ(read.dib != nullptr, image);
}

void ExpectReadCodes(const std::vector<BadFile>& files, ImageFileFormat format) {
  for (const BadFile& file : files) {
    SCOPED_TRACE(file.what);
    // SCOPED_TRACE adds the file's label to every failure this iteration reports.
    ExpectRead(LoadBytes(file.bytes, format), file.error, file.image);
  }
}

std::vector<uint8_t> SaveBytes(const Dib& dib, ImageFileFormat format, uint8_t compression,
                               uint8_t* error, const TpelImageInfo* info) {
  TpelImageFileMgr manager;
  // Compression must be set before SaveToStream, which reads it.
  manager.Compression = compression;
  if (info) {
    manager.ImageInfo() = *info;
    manager.ImageInfo().MarkModified();  // as TpelImage::SaveToFile hands its record over
  }
  MemoryStream stream;
  manager.SaveToStream(&stream, format, &dib);
  // The bytes are returned even when the save failed, as whatever the stream holds.
  if (error) *error = manager.LastError();
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

int Difference(const RgbImage& a, const RgbImage& b) {
  const int d = MaxDifference(a, b);
  return d < 0 ? 1000 : d;
}

bool DecodeWithConvert(const std::string& path, RgbImage& image) {
  std::string out;
  // The [0] suffix decodes only the first frame. The -depth 8 option keeps maxval at 255, which
  // ReadPnmBytes requires. A nonzero exit returns false without parsing.
  if (RunCommand("/usr/bin/convert " + ShellQuote(path) +
                     "[0] -auto-orient -alpha off -depth 8 ppm:- 2>/dev/null",
                 &out) != 0)
    return false;
  return ReadPnmBytes(out, image);
}

bool DecodeWithNetpbm(const std::string& command, RgbImage& image) {
  std::string out;
  // The status checked is the pipeline's, which in a POSIX shell is that of ppmtoppm, the last
  // command.
  if (RunCommand(command + " 2>/dev/null | ppmtoppm", &out) != 0) return false;
  return ReadPnmBytes(out, image);
}

}  // namespace pelmora::test
