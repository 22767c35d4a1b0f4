/*
 * Builds the DIBs the JPEG tests write: converted ImageMagick decodes, optional photos and seeded
 * random pictures. It wraps one save or one load in its own TpelImageFileMgr on a memory stream
 * and returns the bytes or DIB with the manager's error and state. Segments splits finished JPEG
 * bytes into marker segments, so tests can check headers without decoding.
 */
#include "jpeg/jpeg_test_util.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/stream.h"

namespace pelmora::test {

// Copies row by row and swaps the first and third byte of each pixel, so a source pixel R,G,B
// lands as B,G,R in the DIB. image.rgb must hold width*height*3 tightly packed bytes.
std::unique_ptr<Dib> DibFromRgb(const RgbImage& image) {
  auto dib = Dib::Create(image.width, image.height, 24);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = dib->RowFromTop(y);
    const uint8_t* in = image.rgb.data() + static_cast<size_t>(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
  }
  return dib;
}

std::unique_ptr<Dib> GrayDib(int width, int height, bool whiteFirst) {
  std::vector<RgbQuad> table(256);
  for (int i = 0; i < 256; ++i) {
    // With whiteFirst, index i holds level 255 - i, so index 0 is white and index 255 is black.
    const uint8_t v = static_cast<uint8_t>(whiteFirst ? 255 - i : i);
    table[i] = RgbQuad{v, v, v, 0};
  }
  return Dib::Create(width, height, 8, table);
}

std::unique_ptr<Dib> LoadPhoto(const std::string& name) {
  RgbImage image;
  // A failed decode gives null, which callers treat as the photo being unavailable.
  if (!DecodeWithImageMagick(DataPath("jpeg/" + name), image)) return nullptr;
  return DibFromRgb(image);
}

// Every byte of bits takes the low 8 bits of the next output of a Mersenne Twister seeded with
// seed, so a seed always gives the same pixels. Table entries wrap modulo 256: entry 40 holds 280
// -> 24, 215 and 120.
std::unique_ptr<Dib> Noise(int width, int height, int bitCount, uint32_t seed) {
  std::vector<RgbQuad> table(256);
  for (int i = 0; i < 256; ++i)  // a colour table that is not a gray ramp
    table[i] = RgbQuad{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                       static_cast<uint8_t>(i * 3), 0};
  auto dib = Dib::Create(width, height, bitCount, table);
  std::mt19937 rng(seed);
  for (uint8_t& b : dib->bits) b = static_cast<uint8_t>(rng());
  return dib;
}

std::unique_ptr<Dib> GrayNoise(int width, int height, bool whiteFirst, uint32_t seed) {
  auto dib = GrayDib(width, height, whiteFirst);
  std::mt19937 rng(seed);
  // Each level falls in one of two separate bands, 0..63 or 160..223: a remainder of 10 with an
  // odd second draw gives 170.
  for (uint8_t& b : dib->bits) b = static_cast<uint8_t>(rng() % 64 + (rng() & 1) * 160);
  return dib;
}

namespace {

std::unique_ptr<Dib> LoadIfPresent(const std::string& path) {
  // An absent file gives null, so an optional photo drops out of the list instead of failing the
  // test.
  if (!std::filesystem::exists(path)) return nullptr;
  TpelImageFileMgr manager;
  return manager.LoadFromFile(path);
}

}  // namespace

std::vector<Picture> WriterPictures() {
  std::vector<Picture> list;
  // Null DIBs are skipped, so the list shrinks when photos are missing. components is the count a
  // write of that picture must declare.
  auto add = [&](std::string name, std::unique_ptr<Dib> dib, size_t components) {
    if (dib) list.push_back({std::move(name), std::move(dib), components});
  };
  add("chelsea 451x300", LoadIfPresent(DataPath("photos/chelsea.png")), 3);
  add("camera 512x512 gray", LoadIfPresent(DataPath("photos/camera.png")), 1);
  add("testorig 227x149", LoadIfPresent(DataPath("jpeg/testorig.jpg")), 3);
  add("coffee 600x400", LoadIfPresent("/work/shared/testdata/photos/coffee.png"), 3);
  // Synthetic cases sit below, at and across the 8 and 16 pixel block edges. They also cover a
  // 32-bit DIB, an 8-bit DIB whose non-gray table makes three components, and gray tables in both
  // orders.
  add("1x1", Noise(1, 1, 24, 1), 3);
  add("1x1 gray", GrayNoise(1, 1, false, 2), 1);
  add("16x16", Noise(16, 16, 24, 3), 3);
  add("17x33", Noise(17, 33, 24, 4), 3);
  add("31x1", Noise(31, 1, 24, 5), 3);
  add("1x47", Noise(1, 47, 24, 6), 3);
  add("21x18 32-bit", Noise(21, 18, 32, 7), 3);
  add("23x19 colour table", Noise(23, 19, 8, 8), 3);
  add("13x29 gray white-first", GrayNoise(13, 29, true, 9), 1);
  add("40x9 gray", GrayNoise(40, 9, false, 10), 1);
  return list;
}

bool SameState(const FormatManagerState& a, const FormatManagerState& b) {
  // info is compared through SameImageInfo rather than ==.
  return a.compression == b.compression && a.quality == b.quality && a.interlaced == b.interlaced &&
         a.lastError == b.lastError && SameImageInfo(a.info, b.info) &&
         a.multiImage == b.multiImage && a.imageIndex == b.imageIndex;
}

WriteResult WriteJpeg(const Dib& dib, int quality, bool progressive, const TpelImageInfo* info) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  // Set to 22 for a progressive write and 0 for baseline; ReadJpeg reports the same field back.
  manager.Compression = progressive ? 22 : 0;
  if (info) {
    manager.ImageInfo() = *info;
    manager.ImageInfo().MarkModified();  // as TpelImage::SaveToFile hands its record over
  }
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJPEG, &dib);
  WriteResult result;
  // The error is read after the save and the stream is copied either way, so a refused write
  // returns its error with whatever bytes were written.
  result.error = manager.LastError();
  result.bytes.assign(stream.Data().begin(), stream.Data().end());
  return result;
}

ReadResult ReadJpeg(const std::vector<uint8_t>& bytes) {
  TpelImageFileMgr manager;
  MemoryStream stream(bytes);
  ReadResult result;
  result.dib = manager.LoadFromStream(&stream, ffJPEG);
  result.error = manager.LastError();
  result.compression = manager.Compression;
  result.interlaced = manager.Interlaced;
  result.info = manager.ImageInfo();
  // The stream position after the load: how many input bytes the reader consumed.
  result.consumed = stream.Position();
  return result;
}

std::vector<Segment> Segments(const std::vector<uint8_t>& b) {
  std::vector<Segment> out;
  size_t p = 0;
  // A marker needs two bytes, so a lone trailing byte is never examined.
  while (p + 1 < b.size()) {
    // FF00 is a stuffed data byte, FFFF a fill byte whose second FF may start the real marker, and
    // FFD0..FFD7 are restart markers. Each of these advances by one byte, which also walks through
    // entropy data.
    if (b[p] != 0xFF || b[p + 1] == 0x00 || b[p + 1] == 0xFF ||
        (b[p + 1] >= 0xD0 && b[p + 1] <= 0xD7)) {
      ++p;  // entropy data, stuffing, fill bytes and restart markers
      continue;
    }
    Segment s;
    s.marker = static_cast<uint16_t>(0xFF00 | b[p + 1]);
    s.offset = p;
    // SOI and EOI carry no length. A marker too close to the end to hold a length is recorded with
    // an empty body.
    if (s.marker == 0xFFD8 || s.marker == 0xFFD9 || p + 3 >= b.size()) {
      out.push_back(s);
      p += 2;
      continue;
    }
    // The big-endian length counts its own two bytes. A DQT of length 0x0043 (67) gives a 65-byte
    // body from p+4 up to p+69, and the walk resumes there. A length running past the data is
    // clipped to the buffer.
    const size_t length = (b[p + 2] << 8) | b[p + 3];
    const size_t end = std::min(b.size(), p + 2 + length);
    s.body.assign(b.begin() + static_cast<std::ptrdiff_t>(p + 4),
                  b.begin() + static_cast<std::ptrdiff_t>(end));
    out.push_back(s);
    p = end;
  }
  return out;
}

}  // namespace pelmora::test
