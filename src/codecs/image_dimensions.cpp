#include "codecs/image_dimensions.h"

#include <cstdint>
#include <cstdlib>

#include "codecs/format_manager.h"
#include "platform/stream.h"

namespace pelmora {

namespace {

uint32_t BigEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

std::optional<ImageDimensions> Positive(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
  return ImageDimensions{static_cast<int>(width), static_cast<int>(height)};
}

// The frame header of a JPEG: markers are skipped by their lengths, so a large Exif block costs
// one seek. Nothing when the stream is no JPEG or ends before a frame header.
std::optional<ImageDimensions> JpegDimensions(FileStream& file) {
  uint8_t start[2];
  if (!file.Seek(0) || file.Read(start, 2) != 2 || start[0] != 0xFF || start[1] != 0xD8)
    return std::nullopt;
  for (int markers = 0; markers < 4096; ++markers) {
    uint8_t byte = 0;
    if (file.Read(&byte, 1) != 1) return std::nullopt;
    if (byte != 0xFF) continue;  // stray bytes between segments, as a decoder skips them
    uint8_t marker = 0xFF;
    while (marker == 0xFF)
      if (file.Read(&marker, 1) != 1) return std::nullopt;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // no frame before data
    char length[2];
    if (file.Read(length, 2) != 2) return std::nullopt;
    const uint32_t size = BigEndian({length, 2}, 0, 2);
    if (size < 2) return std::nullopt;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      char header[5];
      if (size < 7 || file.Read(header, 5) != 5) return std::nullopt;
      const std::string_view h(header, 5);
      return Positive(BigEndian(h, 3, 2), BigEndian(h, 1, 2));
    }
    if (!file.Seek(file.Position() + size - 2)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageDimensions> DimensionsFromHeaderBytes(std::string_view head) {
  constexpr std::string_view kPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  if (head.size() >= 24 && head.substr(0, 16) == kPng)
    return Positive(BigEndian(head, 16, 4), BigEndian(head, 20, 4));
  if (head.size() >= 26 && head.substr(0, 2) == "BM") {
    const uint32_t infoSize = LittleEndian(head, 14, 4);
    if (infoSize == 12)  // OS/2 1.x: 16-bit sizes
      return Positive(LittleEndian(head, 18, 2), LittleEndian(head, 20, 2));
    // A negative height is a picture stored top row first.
    if (infoSize >= 40)
      return Positive(
          static_cast<int32_t>(LittleEndian(head, 18, 4)),
          std::abs(static_cast<int64_t>(static_cast<int32_t>(LittleEndian(head, 22, 4)))));
  }
  return std::nullopt;
}

std::optional<ImageDimensions> ReadImageDimensions(const std::string& path) {
  {
    FileStream file;
    if (!file.Open(path, FileStream::Mode::Read)) return std::nullopt;
    char head[26];
    const int64_t got = file.Read(head, sizeof head);
    if (got > 0) {
      if (auto found = DimensionsFromHeaderBytes({head, static_cast<size_t>(got)})) return found;
      if (auto found = JpegDimensions(file)) return found;
    }
  }
  // Other formats: read as an analysis reads them, on a manager of its own so that the
  // program's manager keeps the state the batch's reads give it.
  TpelImageFileMgr manager;
  FormatManagerSettings::Of(ImageFileManager()).ApplyTo(manager);
  const ThreadFormatManager scope(manager);
  const std::unique_ptr<Dib> dib = manager.LoadFromFile(path);
  if (!dib) return std::nullopt;
  return Positive(dib->Width(), dib->Height());
}

}  // namespace pelmora
