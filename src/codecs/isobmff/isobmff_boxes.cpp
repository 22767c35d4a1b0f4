/*
 * Walks ISO base media boxes held in memory: Children splits a byte range into sibling boxes, and
 * the public functions build on it to read the file-type brands, to tell whether a file ends
 * inside a top-level box, and to find the largest declared 'ispe' size under meta/iprp/ipco. Each
 * box body is a span into the caller's bytes, so a box list is only usable while that buffer
 * lives.
 */
#include "codecs/isobmff/isobmff_boxes.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace pelmora::isobmff {

namespace {

// type is the big-endian word after the size; body excludes the 8- or 16-byte header.
struct Box {
  uint32_t type = 0;
  std::span<const uint8_t> body;
};

// The boxes laid end to end in `bytes`; a box whose size overruns them ends the list (a damaged
// file gets no further than its last whole box).
std::vector<Box> Children(std::span<const uint8_t> bytes) {
  std::vector<Box> boxes;
  size_t at = 0;
  // at never passes bytes.size(), since each step advances by a size already checked against the
  // remainder, so the unsigned subtraction cannot wrap.
  while (bytes.size() - at >= 8) {
    const uint8_t* p = bytes.data() + at;
    uint64_t size = Be32(p);
    size_t header = 8;
    // Size 1 means a 64-bit size in the next 8 bytes and a 16-byte header.
    if (size == 1) {
      if (bytes.size() - at < 16) break;
      size = uint64_t{Be32(p + 8)} << 32 | Be32(p + 12);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    // A size below its header would give a negative body; a size of 20 with 12 bytes left ends the
    // list.
    if (size < header || size > bytes.size() - at) break;
    boxes.push_back({Be32(p + 4), bytes.subspan(at + header, static_cast<size_t>(size) - header)});
    at += static_cast<size_t>(size);
  }
  return boxes;
}

constexpr size_t kFullBoxHeader = 4;  // version and flags

}  // namespace

bool FileTypeBox::Has(uint32_t brand) const {
  return majorBrand == brand || std::find(compatibleBrands.begin(), compatibleBrands.end(),
                                          brand) != compatibleBrands.end();
}

std::optional<FileTypeBox> ReadFileType(std::span<const uint8_t> head) {
  // 16 bytes hold size, type, major brand and minor version; brands follow from offset 16.
  if (head.size() < 16 || Be32(head.data() + 4) != FourCC("ftyp")) return std::nullopt;
  const uint32_t size = Be32(head.data());
  if (size < 16 || size % 4 != 0) return std::nullopt;
  FileTypeBox box;
  box.majorBrand = Be32(head.data() + 8);
  // Example: a 32-byte box seen through 24 bytes gives end 24 and two brands, at 16 and 20.
  const size_t end = std::min<size_t>(size, head.size() / 4 * 4);
  for (size_t at = 16; at + 4 <= end; at += 4)
    box.compatibleBrands.push_back(Be32(head.data() + at));
  return box;
}

bool EndsInsideABox(std::span<const uint8_t> file) {
  size_t used = 0;
  for (const Box& box : Children(file))
    used = static_cast<size_t>(box.body.data() - file.data()) + box.body.size();
  return used < file.size();
}

DeclaredSize LargestSpatialExtent(std::span<const uint8_t> file) {
  DeclaredSize largest;
  for (const Box& meta : Children(file)) {
    // 'meta' is a full box, so its 4 bytes of version and flags come before its children; 'iprp'
    // and 'ipco' have none.
    if (meta.type != FourCC("meta") || meta.body.size() < kFullBoxHeader) continue;
    for (const Box& iprp : Children(meta.body.subspan(kFullBoxHeader))) {
      if (iprp.type != FourCC("iprp")) continue;
      for (const Box& ipco : Children(iprp.body)) {
        if (ipco.type != FourCC("ipco")) continue;
        for (const Box& ispe : Children(ipco.body)) {
          // After the full-box header come the 32-bit width and height; the first of equal areas
          // is kept.
          if (ispe.type != FourCC("ispe") || ispe.body.size() < kFullBoxHeader + 8) continue;
          const int64_t width = Be32(ispe.body.data() + kFullBoxHeader);
          const int64_t height = Be32(ispe.body.data() + kFullBoxHeader + 4);
          // Unsigned: two 32-bit sides multiply past int64_t's range.
          if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) >
              static_cast<uint64_t>(largest.width) * static_cast<uint64_t>(largest.height))
            largest = {width, height};
        }
      }
    }
  }
  return largest;
}

}  // namespace pelmora::isobmff
