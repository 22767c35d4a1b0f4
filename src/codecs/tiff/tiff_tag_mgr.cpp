/*
 * Reads one IFD into Tags, turning every loaded value into little-endian elements so tag reads
 * never depend on the file's order. Lookups scan Tags and use the first entry with the tag number.
 * For writing, Add removes any earlier entry of the tag, so one entry per tag remains. ByteSize
 * and Serialize must agree on the layout, because Serialize sizes its buffer with ByteSize: count,
 * sorted 12-byte entries, next-IFD pointer, then values longer than 4 bytes padded to even length.
 * Extent grows with every byte region ReadIfd reads.
 */
#include "codecs/tiff/tiff_tag_mgr.h"

#include <algorithm>

namespace pelmora {

namespace {

uint32_t Read32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                   : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
uint16_t Read16(const uint8_t* p, bool bigEndian) {
  return static_cast<uint16_t>(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
}
// out must already hold at + 2 bytes; Put32 likewise at + 4.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v, bool bigEndian) {
  out[at] = static_cast<uint8_t>(bigEndian ? v >> 8 : v);
  out[at + 1] = static_cast<uint8_t>(bigEndian ? v : v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// The value size comes from Data, not Count times the element size, so ByteSize and Serialize
// agree.
uint32_t ValueBytes(const TpelTIFFTAG& tag) { return static_cast<uint32_t>(tag.Data.size()); }

}  // namespace

// Reverses each unit and leaves trailing bytes shorter than a unit alone; applying it twice
// restores the data.
void SwapElements(std::vector<uint8_t>& data, uint16_t type) {
  const size_t unit = static_cast<size_t>(TiffTypeUnit(type));
  if (unit <= 1) return;
  for (size_t i = 0; i + unit <= data.size(); i += unit)
    std::reverse(data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + unit));
}

bool TpelTAGMgr::ReadIfd(TpelBufferStream& buffer, int64_t base, uint32_t offset) {
  // State is reset first, so a failed read leaves an empty list and no next IFD.
  Tags.clear();
  NextIfd = 0;
  EntryCount = 0;
  const bool bigEndian = buffer.BigEndian;
  const int64_t size = buffer.GetSize() - base;
  // Offset 0 means no IFD; the 2-byte entry count must fit inside the stream after base.
  if (offset == 0 || int64_t{offset} + 2 > size) return false;
  buffer.Seek(base + offset);
  uint8_t countBytes[2];
  if (!buffer.ReadExact(countBytes, 2)) return false;
  EntryCount = Read16(countBytes, bigEndian);
  // Entries past kMaxTags are not read, but the next-IFD position below still uses the declared
  // count.
  const size_t kept = std::min<size_t>(EntryCount, kMaxTags);
  std::vector<uint8_t> entries(kept * 12);
  const int64_t got = buffer.Read(entries.data(), static_cast<int64_t>(entries.size()));
  // A short read keeps only whole entries: 50 bytes give 4.
  const size_t complete = static_cast<size_t>(std::max<int64_t>(got, 0)) / 12;
  // The next-IFD pointer follows all declared entries, including skipped ones.
  const int64_t nextAt = int64_t{offset} + 2 + int64_t{EntryCount} * 12;
  if (nextAt + 4 <= size) {
    uint8_t next[4];
    buffer.Seek(base + nextAt);
    if (buffer.ReadExact(next, 4)) NextIfd = Read32(next, bigEndian);
    Extent = std::max(Extent, nextAt + 4);
  } else {
    // For a truncated IFD, Extent reaches at most the stream's end.
    Extent = std::max(Extent, std::min(nextAt, size));
  }
  Tags.reserve(complete);
  // Honest files do not share value bytes between tags; a budget keeps a small hostile file
  // from making many tags point at the same large block.
  int64_t budget = 2 * size + 65536;
  for (size_t i = 0; i < complete; ++i) {
    const uint8_t* e = entries.data() + i * 12;
    TpelTIFFTAG tag;
    tag.Tag = Read16(e, bigEndian);
    tag.Type = Read16(e + 2, bigEndian);
    tag.Count = Read32(e + 4, bigEndian);
    tag.ValueOffset = Read32(e + 8, bigEndian);
    const int64_t elementSize = TiffTypeSize(tag.Type);
    const int64_t bytes = elementSize * int64_t{tag.Count};
    // Values of 4 bytes or less sit in the value field itself; a Count of 0 gives empty but loaded
    // Data.
    if (elementSize > 0 && bytes <= 4) {
      tag.Data.assign(e + 8, e + 8 + bytes);
      tag.Loaded = true;
    } else if (elementSize > 0 && int64_t{tag.ValueOffset} + bytes <= size && bytes <= budget) {
      budget -= bytes;
      tag.Data.resize(static_cast<size_t>(bytes));
      buffer.Seek(base + tag.ValueOffset);
      tag.Loaded = buffer.ReadExact(tag.Data.data(), bytes);
      if (!tag.Loaded)
        tag.Data.clear();
      else
        Extent = std::max(Extent, int64_t{tag.ValueOffset} + bytes);
    }
    // Inline values are swapped too, since they were copied raw from the entry.
    if (tag.Loaded && bigEndian) SwapElements(tag.Data, tag.Type);
    Tags.push_back(std::move(tag));
  }
  buffer.ClearFailures();
  return true;
}

// Returns the first match, so a duplicate tag in a read IFD stays hidden; nullptr when absent.
const TpelTIFFTAG* TpelTAGMgr::Find(uint16_t tag) const {
  for (const TpelTIFFTAG& t : Tags)
    if (t.Tag == tag) return &t;
  return nullptr;
}

uint32_t TpelTAGMgr::Integer(uint16_t tag, uint32_t fallback, size_t index) const {
  const TpelTIFFTAG* t = Find(tag);
  return t ? t->Integer(index, fallback) : fallback;
}

bool TpelTAGMgr::Number(uint16_t tag, double& value, size_t index) const {
  const TpelTIFFTAG* t = Find(tag);
  return t && t->Number(index, value);
}

std::string TpelTAGMgr::Text(uint16_t tag) const {
  const TpelTIFFTAG* t = Find(tag);
  // Non-ASCII tags give an empty string even when loaded.
  return t && t->Type == ttAscii ? t->Text() : std::string();
}

std::vector<uint32_t> TpelTAGMgr::Integers(uint16_t tag) const {
  std::vector<uint32_t> values;
  const TpelTIFFTAG* t = Find(tag);
  if (!t || !t->Loaded) return values;
  // Signed and non-integer types give an empty list.
  if (t->Type != ttByte && t->Type != ttShort && t->Type != ttLong) return values;
  values.reserve(t->Count);
  for (uint32_t i = 0; i < t->Count; ++i) values.push_back(t->Integer(i, 0));
  return values;
}

// The returned reference is valid only until Tags next changes, since push_back may reallocate.
TpelTIFFTAG& TpelTAGMgr::Add(uint16_t tag, uint16_t type, uint32_t count,
                             std::vector<uint8_t> data) {
  Remove(tag);
  TpelTIFFTAG t;
  t.Tag = tag;
  t.Type = type;
  t.Count = count;
  t.Data = std::move(data);
  t.Loaded = true;
  Tags.push_back(std::move(t));
  return Tags.back();
}

void TpelTAGMgr::AddShorts(uint16_t tag, std::span<const uint16_t> values) {
  std::vector<uint8_t> data(values.size() * 2);
  // Stored little-endian whatever the output order; Serialize swaps when writing big-endian.
  for (size_t i = 0; i < values.size(); ++i) Put16(data, i * 2, values[i], false);
  Add(tag, ttShort, static_cast<uint32_t>(values.size()), std::move(data));
}

void TpelTAGMgr::AddLongs(uint16_t tag, std::span<const uint32_t> values) {
  std::vector<uint8_t> data(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) Put32(data, i * 4, values[i], false);
  Add(tag, ttLong, static_cast<uint32_t>(values.size()), std::move(data));
}

void TpelTAGMgr::AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
  std::vector<uint8_t> data(8);
  Put32(data, 0, numerator, false);
  Put32(data, 4, denominator, false);
  Add(tag, ttRational, 1, std::move(data));
}

void TpelTAGMgr::AddText(uint16_t tag, const std::string& text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  // The NUL is counted, so "abc" has Count 4.
  data.push_back(0);
  const uint32_t count = static_cast<uint32_t>(data.size());
  Add(tag, ttAscii, count, std::move(data));
}

void TpelTAGMgr::Remove(uint16_t tag) {
  std::erase_if(Tags, [tag](const TpelTIFFTAG& t) { return t.Tag == tag; });
}

uint32_t TpelTAGMgr::ByteSize() const {
  // Two tags, one with a 5-byte text, give 2 + 24 + 4 = 30 plus 6 padded value bytes, 36.
  uint32_t size = 2 + 12 * static_cast<uint32_t>(Tags.size()) + 4;
  for (const TpelTIFFTAG& t : Tags) {
    const uint32_t bytes = ValueBytes(t);
    if (bytes > 4) size += (bytes + 1) & ~1u;
  }
  return size;
}

std::vector<uint8_t> TpelTAGMgr::Serialize(uint32_t offset, uint32_t nextIfd,
                                           bool bigEndian) const {
  std::vector<const TpelTIFFTAG*> sorted;
  sorted.reserve(Tags.size());
  for (const TpelTIFFTAG& t : Tags) sorted.push_back(&t);
  // A stable sort keeps insertion order among equal tag numbers.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TpelTIFFTAG* a, const TpelTIFFTAG* b) { return a->Tag < b->Tag; });
  // Zero-filled, so padding and unused value-field bytes are 0.
  std::vector<uint8_t> out(ByteSize(), 0);
  Put16(out, 0, static_cast<uint16_t>(sorted.size()), bigEndian);
  size_t valueAt = 2 + 12 * sorted.size() + 4;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const TpelTIFFTAG& t = *sorted[i];
    const size_t at = 2 + 12 * i;
    Put16(out, at, t.Tag, bigEndian);
    Put16(out, at + 2, t.Type, bigEndian);
    Put32(out, at + 4, t.Count, bigEndian);
    std::vector<uint8_t> data = t.Data;
    if (bigEndian) SwapElements(data, t.Type);
    // Short values are left-justified in the 4-byte field.
    if (data.size() <= 4) {
      std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
    } else {
      // offset is where the IFD will lie, so the stored pointer is relative to the TIFF header: at
      // offset 8 with two tags the first value lies at 38.
      Put32(out, at + 8, offset + static_cast<uint32_t>(valueAt), bigEndian);
      std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(valueAt));
      // Padding to even length matches ByteSize.
      valueAt += (data.size() + 1) & ~size_t{1};
    }
  }
  Put32(out, 2 + 12 * sorted.size(), nextIfd, bigEndian);
  return out;
}

}  // namespace pelmora
