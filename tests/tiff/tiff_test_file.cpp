/*
 * Writes and reads minimal little-endian TIFF files with a single IFD, for tests. BuildTiff lays
 * out the 8-byte header, then each strip padded to an even length, then any tag value arrays wider
 * than four bytes, and finally the IFD, whose offset is patched into header bytes 4..7. ParseTiff
 * walks that IFD, reading each value either inline or from its stored offset. It keeps the tags it
 * knows in a TiffStrips and copies each strip using its offset and byte count. Both functions
 * share one rule: a value array of four bytes or fewer sits inside the entry itself.
 */
#include "tiff/tiff_test_file.h"

#include <cstddef>
#include <map>

namespace pelmora::test {

using std::size_t;

namespace {

// Appends the low 16 bits of x, least significant byte first; any higher bits are dropped.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Little-endian reads with no bounds check, so callers must make sure at+1 (at+3 for Get32) lies
// inside v.
uint32_t Get16(const std::vector<uint8_t>& v, size_t at) { return v[at] | (v[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return Get16(v, at) | (Get16(v, at + 2) << 16);
}

}  // namespace

std::vector<uint8_t> BuildTiff(const TiffStrips& tiff) {
  struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;
  };
  const int strips = static_cast<int>(tiff.strips.size());
  std::vector<uint32_t> offsets, counts;
  // Layout: header, strip data, out-of-line values, IFD.
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  for (const auto& s : tiff.strips) {
    // A strip's offset is the file position where it begins, taken before its bytes are appended.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    counts.push_back(static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    // Pads to an even offset so the next strip or array starts on a word boundary; the pad byte is
    // not counted in the strip's byte count.
    if (out.size() & 1) out.push_back(0);
  }
  // Entries are in ascending tag order, as an IFD requires; type 3 is SHORT and 4 is LONG.
  // BitsPerSample holds one value per sample, so three samples give a six-byte array that goes out
  // of line.
  std::vector<Entry> entries = {
      {256, 4, {static_cast<uint32_t>(tiff.width)}},
      {257, 4, {static_cast<uint32_t>(tiff.height)}},
      {258, 3,
       std::vector<uint32_t>(static_cast<size_t>(tiff.samples),
                             static_cast<uint32_t>(tiff.bitsPerSample))},
      {259, 3, {static_cast<uint32_t>(tiff.compression)}},
      {262, 3, {tiff.samples == 1 ? 1u : 2u}},
      {273, 4, offsets},
      {277, 3, {static_cast<uint32_t>(tiff.samples)}},
      {278, 4, {static_cast<uint32_t>(tiff.rowsPerStrip)}},
      {279, 4, counts},
      {284, 3, {1}},
      {317, 3, {static_cast<uint32_t>(tiff.predictor)}},
  };
  // Tag 338 sorts after 317, so appending it keeps the order.
  if (tiff.samples == 4) entries.push_back({338, 3, {2}});
  (void)strips;
  // Out-of-line arrays first, then the IFD pointing at them.
  std::map<size_t, uint32_t> where;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // For example, offsets of three LONG strips take 12 bytes and go out of line, while a single
    // SHORT takes 2 bytes and stays in the entry.
    const size_t size = e.values.size() * (e.type == 3 ? 2 : 4);
    if (size <= 4) continue;
    where[i] = static_cast<uint32_t>(out.size());
    for (uint32_t v : e.values) e.type == 3 ? Put16(out, v) : Put32(out, v);
  }
  // The IFD comes last, so its offset is only known now.
  const uint32_t ifd = static_cast<uint32_t>(out.size());
  out[4] = static_cast<uint8_t>(ifd);
  out[5] = static_cast<uint8_t>(ifd >> 8);
  out[6] = static_cast<uint8_t>(ifd >> 16);
  out[7] = static_cast<uint8_t>(ifd >> 24);
  Put16(out, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    Put16(out, e.tag);
    Put16(out, e.type);
    Put32(out, static_cast<uint32_t>(e.values.size()));
    // Entries with out-of-line arrays hold the array's offset; all others hold their values
    // left-justified in the 4-byte field.
    if (where.count(i)) {
      Put32(out, where[i]);
    } else if (e.type == 3) {
      Put16(out, e.values[0]);
      // A second SHORT fills the upper half of the field; otherwise that half is zero.
      Put16(out, e.values.size() > 1 ? e.values[1] : 0);
    } else {
      Put32(out, e.values[0]);
    }
  }
  // A next-IFD offset of 0 ends the chain after one image.
  Put32(out, 0);
  return out;
}

// Returns false for a header that is not little-endian TIFF, an IFD or value array past the end,
// strip offset and count lists of unequal length, or a strip outside the file. tiff is reset only
// after the header checks, so a false return can leave it partly filled.
bool ParseTiff(const std::vector<uint8_t>& bytes, TiffStrips& tiff) {
  if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I' || Get16(bytes, 2) != 42) return false;
  const size_t ifd = Get32(bytes, 4);
  if (ifd + 2 > bytes.size()) return false;
  const uint32_t n = Get16(bytes, ifd);
  std::vector<uint32_t> offsets, counts;
  tiff = TiffStrips{};
  // Samples defaults to 1 when tag 277 is absent.
  tiff.samples = 1;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = ifd + 2 + 12 * i;
    if (at + 12 > bytes.size()) return false;
    const uint32_t tag = Get16(bytes, at), type = Get16(bytes, at + 2),
                   count = Get32(bytes, at + 4);
    const size_t unit = type == 3 ? 2 : 4;
    // Mirrors BuildTiff: values of four bytes or fewer are read from the entry at at+8, and larger
    // arrays from the offset stored there.
    const size_t base = count * unit <= 4 ? at + 8 : Get32(bytes, at + 8);
    if (base + count * unit > bytes.size()) return false;
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < count; ++k)
      values.push_back(type == 3 ? Get16(bytes, base + 2 * k) : Get32(bytes, base + 4 * k));
    // An entry with a count of zero sets nothing.
    if (values.empty()) continue;
    switch (tag) {
      case 256: tiff.width = static_cast<int>(values[0]); break;
      case 257: tiff.height = static_cast<int>(values[0]); break;
      case 258: tiff.bitsPerSample = static_cast<int>(values[0]); break;
      case 259: tiff.compression = static_cast<int>(values[0]); break;
      case 273: offsets = values; break;
      case 277: tiff.samples = static_cast<int>(values[0]); break;
      case 278: tiff.rowsPerStrip = static_cast<int>(values[0]); break;
      case 279: counts = values; break;
      case 317: tiff.predictor = static_cast<int>(values[0]); break;
      default: break;
    }
  }
  if (offsets.size() != counts.size()) return false;
  // A missing RowsPerStrip means one strip holds the whole image.
  if (tiff.rowsPerStrip == 0) tiff.rowsPerStrip = tiff.height;
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] + static_cast<size_t>(counts[i]) > bytes.size()) return false;
    tiff.strips.emplace_back(bytes.begin() + offsets[i], bytes.begin() + offsets[i] + counts[i]);
  }
  return true;
}

}  // namespace pelmora::test
