#include "codecs/jpeg/jpeg_metadata_splice.h"

#include <cstring>
#include <string_view>

#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_metadata_segments.h"

namespace pelmora::jpeg {

namespace {

// Identifiers (with their NUL) of the segments that carry what is replaced. An extended XMP
// segment belongs to the main packet and goes with it.
constexpr std::string_view kExifId{"Exif\0", 5};
constexpr std::string_view kXmpId{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExtendedXmpId{"http://ns.adobe.com/xmp/extension/\0", 35};
constexpr std::string_view kIccId{"ICC_PROFILE\0", 12};

struct Segment {
  size_t start = 0;  // offset of the 0xFF of the marker
  size_t end = 0;    // one past the last byte
  uint8_t marker = 0;
  std::span<const uint8_t> payload;  // after the two length bytes
};

bool StartsWith(std::span<const uint8_t> bytes, std::string_view id) {
  return bytes.size() >= id.size() && std::memcmp(bytes.data(), id.data(), id.size()) == 0;
}

bool IsReplaced(const Segment& segment) {
  if (segment.marker == (kAPP1 & 0xFF))
    return StartsWith(segment.payload, kExifId) || StartsWith(segment.payload, kXmpId) ||
           StartsWith(segment.payload, kExtendedXmpId);
  return segment.marker == (kAPP2 & 0xFF) && StartsWith(segment.payload, kIccId);
}

bool IsStandalone(uint8_t marker) {
  return marker == (kTEM & 0xFF) || (marker >= (kRST0 & 0xFF) && marker <= (kRST7 & 0xFF));
}

// Reads the marker segment at `pos` (fill bytes 0xFF before the marker allowed); false when
// the bytes there are no marker or its length runs past the file.
bool ReadSegment(std::span<const uint8_t> file, size_t pos, Segment& segment) {
  if (pos >= file.size() || file[pos] != 0xFF) return false;
  segment.start = pos;
  while (pos < file.size() && file[pos] == 0xFF) ++pos;
  if (pos >= file.size() || file[pos] == 0) return false;
  segment.marker = file[pos++];
  segment.payload = {};
  if (segment.marker == (kEOI & 0xFF) || IsStandalone(segment.marker)) {
    segment.end = pos;
    return segment.marker != (kSOI & 0xFF);
  }
  if (segment.marker == (kSOI & 0xFF) || file.size() - pos < 2) return false;
  const size_t length = (size_t{file[pos]} << 8) | file[pos + 1];
  if (length < 2 || length > file.size() - pos) return false;
  segment.payload = file.subspan(pos + 2, length - 2);
  segment.end = pos + length;
  return true;
}

// The offset of the next marker after a scan's coded data: the first 0xFF followed by neither
// a stuffed zero, a restart marker nor a fill byte. The file's size when there is none.
size_t EndOfCodedData(std::span<const uint8_t> file, size_t pos) {
  for (; pos + 1 < file.size(); ++pos) {
    if (file[pos] != 0xFF) continue;
    const uint8_t next = file[pos + 1];
    if (next != 0 && next != 0xFF && !IsStandalone(next)) return pos;
  }
  return file.size();
}

void AppendOurs(std::vector<uint8_t>& out, const PictureMetadata& metadata) {
  if (!metadata.exif.empty()) WriteExifSegment(out, metadata.exif);
  WriteXmpSegment(out, metadata.xmp);
  WriteIccSegments(out, metadata.icc);
}

}  // namespace

std::optional<std::vector<uint8_t>> SpliceJpegMetadata(std::span<const uint8_t> file,
                                                       const PictureMetadata& metadata) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != (kSOI & 0xFF)) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(file.size() + metadata.exif.size() + metadata.xmp.size() + metadata.icc.size() +
              1024);
  WriteMarker(out, kSOI);
  bool oursWritten = false;
  bool inHeader = true;  // before the first scan: where metadata segments belong
  size_t pos = 2;
  Segment segment;
  while (true) {
    if (!ReadSegment(file, pos, segment)) return std::nullopt;
    // JFIF wants its APP0 segments first; ours follow them.
    if (!oursWritten && segment.marker != (kAPP0 & 0xFF)) {
      AppendOurs(out, metadata);
      oursWritten = true;
    }
    if (!(inHeader && IsReplaced(segment)))
      out.insert(out.end(), file.begin() + segment.start, file.begin() + segment.end);
    pos = segment.end;
    if (segment.marker == (kEOI & 0xFF)) break;
    if (segment.marker == (kSOS & 0xFF)) {
      inHeader = false;
      const size_t next = EndOfCodedData(file, pos);
      if (next == file.size()) return std::nullopt;
      out.insert(out.end(), file.begin() + pos, file.begin() + next);
      pos = next;
    }
  }
  if (inHeader) return std::nullopt;  // no scan: nothing that is a picture
  // Whatever follows EOI (a trailer some programs add) stays.
  out.insert(out.end(), file.begin() + pos, file.end());
  return out;
}

}  // namespace pelmora::jpeg
