#include "jpeg/jpeg_test_util.h"

#include <fstream>
#include <iterator>

#include "platform/stream.h"

namespace pelmora::test {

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
    const uint8_t v = static_cast<uint8_t>(whiteFirst ? 255 - i : i);
    table[i] = RgbQuad{v, v, v, 0};
  }
  return Dib::Create(width, height, 8, table);
}

std::unique_ptr<Dib> LoadPhoto(const std::string& name) {
  RgbImage image;
  if (!DecodeWithImageMagick(DataPath("jpeg/" + name), image)) return nullptr;
  return DibFromRgb(image);
}

WriteResult WriteJpeg(const Dib& dib, int quality, bool progressive, const TpelImageInfo* info) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  manager.Compression = progressive ? 22 : 0;
  if (info) manager.ImageInfo() = *info;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJPEG, &dib);
  WriteResult result;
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
  result.consumed = stream.Position();
  return result;
}

std::vector<Segment> Segments(const std::vector<uint8_t>& b) {
  std::vector<Segment> out;
  size_t p = 0;
  while (p + 1 < b.size()) {
    if (b[p] != 0xFF || b[p + 1] == 0x00 || b[p + 1] == 0xFF ||
        (b[p + 1] >= 0xD0 && b[p + 1] <= 0xD7)) {
      ++p;  // entropy data, stuffing, fill bytes and restart markers
      continue;
    }
    Segment s;
    s.marker = static_cast<uint16_t>(0xFF00 | b[p + 1]);
    s.offset = p;
    if (s.marker == 0xFFD8 || s.marker == 0xFFD9 || p + 3 >= b.size()) {
      out.push_back(s);
      p += 2;
      continue;
    }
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
