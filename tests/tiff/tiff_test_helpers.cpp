/*
 * Wraps the TIFF codec for tests and checks its results against libtiff's command-line tools.
 * ReadTiff and ReadTiffBytes load through TpelTIFFImage and collect the image, error code,
 * compression and image count into an OurRead. WriteTiff saves a DIB and returns the codec's
 * error. PeerPixels converts a file with tiff2rgba and decodes the result with ImageMagick, so
 * callers check HaveTiffTools first. RunLengthPattern and WritePbm build and store 1-bit test
 * pictures.
 */
#include "tiff/tiff_test_helpers.h"

#include <fstream>
#include <iterator>

#include "codecs/tiff/tiff_lzw.h"
#include "platform/stream.h"

namespace pelmora::test {

OurRead ReadTiff(const std::string& path, int imageIndex, TpelImageInfo* info) {
  TpelImageInfo scratch;
  TpelTIFFImage codec;
  // A local info record stands in when the caller passes none, so the codec always has one to
  // fill.
  codec.Info = info ? info : &scratch;
  codec.ImageIndex = imageIndex;
  OurRead result;
  result.dib = codec.LoadFromFile(path);
  result.error = codec.Error;
  result.compression = codec.Compression;
  result.imageCount = codec.ImageCount();
  return result;
}

OurRead ReadTiffBytes(const std::vector<uint8_t>& bytes) {
  MemoryStream stream(bytes);
  TpelImageInfo info;
  TpelTIFFImage codec;
  codec.Info = &info;
  // The stream load's return value is ignored; the image is taken from the codec afterwards.
  codec.LoadFromStream(&stream);
  OurRead result;
  result.error = codec.Error;
  result.dib = codec.TakeResult();
  result.compression = codec.Compression;
  result.imageCount = codec.ImageCount();
  return result;
}

uint8_t WriteTiff(const std::string& path, const Dib& dib, uint8_t compression, TpelImageInfo* info,
                  uint8_t tiffOption) {
  TpelImageInfo scratch;
  // The bilevel test shows that option 1 writes a black-first table as white-is-zero with inverted
  // bits, and option 0 writes it unchanged.
  TpelTIFFImage codec(tiffOption);
  codec.Info = info ? info : &scratch;
  codec.Compression = compression;
  codec.SaveToFile(path, &dib);
  return codec.Error;
}

bool PeerPixels(const std::string& path, RgbImage& image) {
  const std::string rgba = path + ".rgba.tif";
  // The RGBA copy is written beside the input as path plus ".rgba.tif"; a nonzero exit from
  // tiff2rgba gives false.
  if (RunCommand("tiff2rgba -n " + ShellQuote(path) + " " + ShellQuote(rgba) + " 2>/dev/null") != 0)
    return false;
  return DecodeWithImageMagick(rgba, image);
}

// The coder counts as built when its factory returns a decoder.
bool LzwAvailable() { return MakeTiffLzwDecoder(8) != nullptr; }

bool HaveTiffTools() {
  // ImageMagick's convert is looked for at the same fixed path that WriteSources runs.
  return HaveTool("tiffcp") && HaveTool("tiff2rgba") && HaveTool("tiffinfo") &&
         RunCommand("test -x /usr/bin/convert") == 0;
}

std::unique_ptr<Dib> RunLengthPattern() {
  // Wider than 2560, so runs longer than the largest multiple of 64 used here still fit in a row.
  constexpr int kWidth = 2700;
  std::vector<std::vector<int>> rows;
  // Runs 0..63, the make-up lengths and lengths around them, and runs longer than 2560.
  std::vector<int> lengths;
  // There are 71 lengths from 0 to 70, then three for each of the 40 multiples of 64, then 2600
  // and the full width: 193 lengths in all.
  for (int i = 0; i <= 70; ++i) lengths.push_back(i);
  for (int m = 64; m <= 2560; m += 64) {
    lengths.push_back(m);
    lengths.push_back(m + 1);
    lengths.push_back(m + 63);
  }
  lengths.push_back(2600);
  lengths.push_back(kWidth);
  // Two rows per length plus eight detail rows gives 193*2+8 = 394 rows.
  auto dib = Dib::Create(kWidth, static_cast<int>(lengths.size()) * 2 + 8, 1);
  dib->colors[0] = RgbQuad{255, 255, 255, 0};
  dib->colors[1] = RgbQuad{0, 0, 0, 0};
  auto set = [&](int y, int x) {
    // Bit 7 of each byte is the leftmost pixel; a set bit picks index 1, black.
    dib->RowFromTop(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  };
  int y = 0;
  for (int run : lengths) {
    // A black run of this length after a short white run, then a white run of this length.
    for (int colour = 0; colour < 2; ++colour, ++y) {
      // Every row starts with three white pixels. In the first row, run 64 makes x = 3..66 black.
      // In the second row, five black pixels are followed by a white gap of the run's length, then
      // black to the end.
      int x = 3;
      if (colour == 0) {
        for (int i = 0; i < run && x < kWidth; ++i) set(y, x++);
      } else {
        for (int i = 0; i < 5 && x < kWidth; ++i) set(y, x++);
        // The gap can reach past the width; with run 2700 nothing after the five black pixels is
        // set.
        x += run;
        for (; x < kWidth; ++x) set(y, x);
      }
    }
  }
  // Fine detail that makes the two-dimensional modes work: slanted edges and a checkerboard.
  for (int i = 0; i < 8; ++i, ++y)
    for (int x = 0; x < kWidth; ++x)
      if (((x + i) / (1 + i % 3)) % 2 == 0 || (x * 7 + i * 13) % 97 < 3) set(y, x);
  return dib;
}

bool WritePbm(const std::string& path, const Dib& dib) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << dib.Width() << ' ' << dib.Height() << "\n";
  // Rows are packed to whole bytes, and any padding bytes past rowBytes in a DIB row are not
  // written.
  const size_t rowBytes = static_cast<size_t>((dib.Width() + 7) / 8);
  // PBM P4 stores 1 as black, so the bits are inverted when index 1 is the lighter entry, judged
  // by red alone.
  const bool blackIsOne = dib.colors[1].red < dib.colors[0].red;
  for (int y = 0; y < dib.Height(); ++y) {
    std::vector<uint8_t> row(dib.RowFromTop(y), dib.RowFromTop(y) + rowBytes);
    if (!blackIsOne)
      for (uint8_t& b : row) b = static_cast<uint8_t>(~b);
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(rowBytes));
  }
  // True when every write succeeded.
  return static_cast<bool>(out);
}

}  // namespace pelmora::test
