// The reading side of TpelJPEGImage: the marker loop, frame and table segments, scans, and the
// assembly of the decoded planes into the DIB.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/jpeg/bit_reader.h"
#include "codecs/jpeg/color_convert.h"
#include "codecs/jpeg/entropy_decoder.h"
#include "codecs/jpeg/jpeg_exif.h"
#include "codecs/jpeg/jpeg_image.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_metadata_segments.h"
#include "codecs/jpeg/jpeg_tables.h"

namespace pelmora {

namespace {

using namespace jpeg;

class Decoder {
 public:
  Decoder(TpelJPEGImage& codec, StreamBytes& bytes) : codec_(codec), data_(bytes) {}

  // Runs the marker loop; returns the number of bytes consumed.
  size_t Run();

 private:
  ErrorCode& Error() { return codec_.Error; }
  bool Has(size_t n) { return data_.Ensure(pos_ + n); }
  // The byte at an offset, or -1 past the end of the stream.
  int At(size_t offset) { return data_.Ensure(offset + 1) ? data_[offset] : -1; }
  uint8_t U8() { return data_[pos_++]; }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  // Reads a segment's length; false (Error 7) when it is impossible or runs past the data.
  bool BeginSegment(size_t& end);

  void Frame(uint16_t marker, size_t end);
  void QuantTables(size_t end);
  void HuffmanTables(size_t end);
  void App0(size_t end);
  void App1(size_t end);
  void App2(size_t end);
  void Comment(size_t end);
  void Scan(size_t end);

  ErrorCode DecodeBaseline(BitReader& bits);
  // The baseline loops over the scan's blocks; next(component, block row, block column, block)
  // fills each block in natural order.
  template <typename NextBlock>
  ErrorCode BaselineBlocks(BitReader& bits, NextBlock&& next);
  // The record of the write that made these bytes, when it describes the current scan exactly.
  JpegWrittenBlocks* WrittenBlocksOfScan();
  ErrorCode DecodeProgressive(BitReader& bits);
  ErrorCode Restart(BitReader& bits);
  // Before each MCU: reads the restart marker when `untilRestart` MCUs have passed since the last.
  ErrorCode RestartDue(BitReader& bits, int& untilRestart);
  void ConvertBand(int mcuRow);
  // One picture row from the sample planes (row planeRow at full vertical resolution).
  void ConvertRow(int planeRow, uint8_t* out);
  // At the end (or after an error): transforms the stored coefficients and converts the planes
  // that hold the whole image.
  void Assemble();
  void Finish();

  bool Reserve(int64_t bytes) {
    if (bytes > budget_) return Error() = ecNoMemory, false;
    budget_ -= bytes;
    return true;
  }
  int64_t CoefficientBytes(const TpelJPEGComponent& c) const {
    return int64_t{c.BlockRows} * c.BlockColumns * 64 * 2;
  }
  int64_t PlaneBytes(const TpelJPEGComponent& c) const {
    return int64_t{c.BlockRows} * 8 * c.RowBytes;
  }

  TpelJPEGComponent* FindComponent(int id) {
    for (auto& c : components_)
      if (c->Id == id) return c.get();
    return nullptr;
  }

  TpelJPEGImage& codec_;
  StreamBytes& data_;
  size_t pos_ = 0;

  std::vector<std::unique_ptr<TpelJPEGComponent>> components_;  // frame order
  std::array<std::array<uint16_t, 64>, 4> quant_{};
  std::array<bool, 4> quantDefined_{};
  std::array<TpelHuffmanJPEG, 4> dcTables_, acTables_;
  bool frameSeen_ = false, jfifSeen_ = false, progressive_ = false;
  int restartInterval_ = 0;
  int expectedRestart_ = 0;
  // Zero words and fill bytes skipped since the last marker; a run as long as kMostPadding is
  // no padding any encoder writes, and is refused before a huge file is read through.
  static constexpr size_t kMostPadding = size_t{1} << 20;
  size_t padding_ = 0;
  int width_ = 0, height_ = 0, maxH_ = 1, maxV_ = 1, mcuRows_ = 0, mcuColumns_ = 0;
  // Current scan.
  std::vector<TpelJPEGComponent*> scan_;
  int ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
  // What the DIB leaves of the memory one image may take; whole-image planes and coefficient
  // stores come out of it, so a small hostile file cannot claim many gigabytes.
  int64_t budget_ = kMaxDibBytes;
  bool fullPlanes_ = false;  // some planes hold the whole image: convert at the end
  jpeg::IccChunkCollector iccChunks_;
  bool scanBand_ = false;  // the current scan decodes into one-MCU-row planes
};

bool Decoder::BeginSegment(size_t& end) {
  if (!Has(2)) return Error() = ecReadError, false;
  const uint16_t length = U16();
  if (length < 2 || !data_.Ensure(pos_ + length - 2)) return Error() = ecReadError, false;
  end = pos_ + length - 2;
  return true;
}

size_t Decoder::Run() {
  codec_.Compression = cmJpegBaseline;
  if (!Has(2) || U16() != kSOI) {
    Error() = ecUnknownFormat;
    return std::min(pos_, data_.size());
  }
  for (;;) {
    // Next marker: zero words are skipped; anything else below 0xFF00 is not a marker.
    if (!Has(2)) {
      Error() = ecUnknownFormat;  // the data ends where a marker is expected
      break;
    }
    uint16_t marker = U16();
    while (marker == 0x0000 && Has(2) && ++padding_ < kMostPadding) marker = U16();
    if (marker < 0xFF00) {
      Error() = ecUnknownFormat;
      break;
    }
    if (marker == kEOI) break;
    if (marker == 0xFFFF) {  // fill byte
      --pos_;
      if (++padding_ < kMostPadding) continue;
      Error() = ecUnknownFormat;
      break;
    }
    padding_ = 0;
    if (marker == kTEM) continue;
    if (marker >= kRST0 && marker <= kRST7) {
      Error() = ecUnknownFormat;
      break;
    }
    size_t end = 0;
    if (!BeginSegment(end)) break;
    switch (marker) {
      case kSOF0:
      case kSOF1:
      case kSOF2: Frame(marker, end); break;
      case kSOF3: Error() = ecJfifLossless; break;
      case kDHT: HuffmanTables(end); break;
      case kSOF5: Error() = ecJfifDiffSequential; break;
      case kSOF6: Error() = ecJfifDiffProgressive; break;
      case kSOF7: Error() = ecJfifDiffLossless; break;
      case kSOS: Scan(end); break;
      case kDQT: QuantTables(end); break;
      case kDRI:
        if (end - pos_ >= 2) restartInterval_ = U16();
        break;
      case kDHP: Error() = ecJfifHierarchical; break;
      case kAPP0: App0(end); break;
      case kAPP1: App1(end); break;
      case kAPP2: App2(end); break;
      case kCOM: Comment(end); break;
      default:
        if (marker >= 0xFFC9 && marker <= 0xFFCF) Error() = ecArithmeticCoding;
        break;  // other segments are skipped by their length
    }
    if (Error()) break;
    if (marker != kSOS) pos_ = end;  // a scan leaves the position after its entropy data
  }
  Finish();
  return std::min(pos_, data_.size());
}

void Decoder::Frame(uint16_t marker, size_t end) {
  if (frameSeen_) {
    Error() = ecUnknownFormat;  // a second frame in one image
    return;
  }
  if (end - pos_ < 6) {
    Error() = ecReadError;
    return;
  }
  if (marker == kSOF2) {
    codec_.Interlaced = 0;
    codec_.Compression = cmJpegProgressive;
    progressive_ = true;
  } else {
    codec_.Interlaced = 1;
    codec_.Compression = cmJpegBaseline;
  }
  const int precision = U8();
  height_ = U16();
  width_ = U16();
  const int count = U8();
  if (count != 1 && count != 3) {
    Error() = ecJfifComponentCount;
    return;
  }
  if (end - pos_ < static_cast<size_t>(3 * count)) {
    Error() = ecReadError;
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int id = U8();
    const int sampling = U8();
    const int table = U8();
    if (FindComponent(id)) {
      Error() = ecJfifComponentId;
      return;
    }
    auto c = std::make_unique<TpelJPEGComponent>(id);
    c->H = sampling >> 4;
    c->V = sampling & 15;
    c->QuantTable = table;
    components_.push_back(std::move(c));
  }
  for (auto& c : components_) {
    maxH_ = std::max(maxH_, c->H);
    maxV_ = std::max(maxV_, c->V);
  }
  for (auto& c : components_) {
    if (const ErrorCode e = c->SetGeometry(maxH_, maxV_, width_, height_)) {
      Error() = e;
      return;
    }
  }
  mcuRows_ = components_[0]->McuRows;
  mcuColumns_ = components_[0]->McuColumns;
  if (precision != 8) {
    Error() = ecBitDepthNotSupported;
    return;
  }
  // Every block of every component takes at least one bit of the scans (its DC code).
  uint64_t blocks = 0;
  for (auto& c : components_)
    blocks += static_cast<uint64_t>(c->OwnBlockColumns) * static_cast<uint64_t>(c->OwnBlockRows);
  const int64_t length = data_.Length();
  const int64_t left = length >= 0 ? std::max<int64_t>(length - static_cast<int64_t>(end), 0) : -1;
  if (!codec_.MakeFrameDib(width_, height_, count, blocks / 8, left)) return;
  budget_ -= static_cast<int64_t>(codec_.ResultDib->bits.size());
  frameSeen_ = true;
}

void Decoder::QuantTables(size_t end) {
  while (pos_ < end) {
    const int pqtq = U8();
    const int number = pqtq & 15, precision = pqtq >> 4;
    if (number > 3) {
      Error() = ecJfifComponentId;  // only tables 0 to 3 exist
      return;
    }
    const size_t bytes = precision == 0 ? 64 : 128;
    if (precision > 1) {
      Error() = ecDecompressionNotSupported;
      return;
    }
    if (end - pos_ < bytes) {
      Error() = ecReadError;
      return;
    }
    for (int i = 0; i < 64; ++i) quant_[number][i] = precision == 0 ? U8() : U16();
    quantDefined_[number] = true;
  }
}

void Decoder::HuffmanTables(size_t end) {
  while (pos_ < end) {
    if (end - pos_ < 17) {
      Error() = ecReadError;
      return;
    }
    const int tcth = U8();
    const bool isAc = tcth >= 16;
    const int number = tcth & 15;
    if (number >= 4) {
      Error() = ecJfifTooManyTables;
      return;
    }
    const uint8_t* counts = data_.data() + pos_;
    pos_ += 16;
    int total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total > 256) {
      Error() = ecHuffmanTooMany;
      return;
    }
    if (end - pos_ < static_cast<size_t>(total)) {
      Error() = ecReadError;
      return;
    }
    TpelHuffmanJPEG& coder = isAc ? acTables_[number] : dcTables_[number];
    coder.SetCodes(counts, data_.data() + pos_);
    pos_ += static_cast<size_t>(total);
    if (coder.Status) {
      Error() = coder.Status;
      return;
    }
  }
}

void Decoder::App0(size_t end) {
  if (jfifSeen_ || end - pos_ < 14) return;
  const uint8_t* p = data_.data() + pos_;
  if (std::memcmp(p, "JFIF\0", 5) != 0) return;  // JFXX extensions and others are skipped
  jfifSeen_ = true;
  TpelImageInfo* info = codec_.Info;
  if (!info) return;
  info->JfifVersion = p[5] + p[6] / 10.0;
  const int units = p[7];
  const int x = (p[8] << 8) | p[9], y = (p[10] << 8) | p[11];
  if (units == 0) {
    info->SetResolutionUnit(5);
    info->AspectX = static_cast<uint16_t>(x);
    info->AspectY = static_cast<uint16_t>(y);
  } else if (units == 1 || units == 2) {
    info->SetResolutionUnit(static_cast<uint8_t>(units - 1));
    info->SetXResolution(x);
    info->SetYResolution(y);
  }
}

void Decoder::App1(size_t end) {
  if (!codec_.Info) return;
  const std::span<const uint8_t> payload(data_.data() + pos_, end - pos_);
  PictureMetadata& metadata = codec_.Info->Metadata;
  // The first segment of each kind counts, as in other readers.
  if (const std::span<const uint8_t> xmp = XmpPacketOfSegment(payload); !xmp.empty()) {
    if (metadata.xmp.empty()) metadata.xmp.assign(xmp.begin(), xmp.end());
    return;
  }
  if (end - pos_ < 6) return;
  const uint8_t* p = data_.data() + pos_;
  if (std::memcmp(p, "Exif\0\0", 6) != 0) return;
  ReadExifBody(payload.subspan(6), *codec_.Info);
  if (metadata.exif.empty()) {
    const std::span<const uint8_t> tiff = ExifTiffStructure(payload);
    metadata.exif.assign(tiff.begin(), tiff.end());
  }
}

void Decoder::App2(size_t end) {
  if (codec_.Info) iccChunks_.Add(std::span<const uint8_t>(data_.data() + pos_, end - pos_));
}

void Decoder::Comment(size_t end) {
  if (!codec_.Info || end == pos_) return;
  // The last byte is the writer's terminating zero.
  codec_.Info->Description.assign(reinterpret_cast<const char*>(data_.data() + pos_),
                                  end - pos_ - 1);
}

void Decoder::Scan(size_t end) {
  if (!frameSeen_) {
    Error() = ecJfifSosBeforeSof;
    return;
  }
  if (end - pos_ < 1) {
    Error() = ecReadError;
    return;
  }
  const int declared = U8();
  const int count = std::min(declared, 3);
  if (count == 0) {
    Error() = ecJfifComponentCount;
    return;
  }
  if (end - pos_ < static_cast<size_t>(2 * count + 3)) {
    Error() = ecReadError;
    return;
  }
  scan_.clear();
  std::vector<std::pair<int, int>> tables;
  for (int i = 0; i < count; ++i) {
    TpelJPEGComponent* c = FindComponent(U8());
    const int t = U8();
    if (!c) {
      Error() = ecJfifComponentId;
      return;
    }
    if (std::find(scan_.begin(), scan_.end(), c) != scan_.end()) {
      Error() = ecDuplicateComponentScan;
      return;
    }
    scan_.push_back(c);
    tables.emplace_back(t >> 4, t & 15);
  }
  pos_ = end - 3;
  ss_ = U8();
  se_ = U8();
  const int ahal = U8();
  ah_ = ahal >> 4;
  al_ = ahal & 15;
  pos_ = end;
  if (progressive_) {
    if (ss_ == 0 && se_ != 0) {
      Error() = ecJfifDcAndAc;
      return;
    }
    // "JPEG Error in progressive scan."
    if (ss_ > se_ || se_ > 63 || (ss_ > 0 && scan_.size() != 1) || al_ > 13 || ah_ > 13) {
      Error() = ecException;
      return;
    }
  } else {
    ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
  }
  scanBand_ = !progressive_ && scan_.size() == components_.size();
  const bool needDc = !progressive_ || (ss_ == 0 && ah_ == 0);
  const bool needAc = !progressive_ || ss_ > 0;
  for (size_t i = 0; i < scan_.size(); ++i) {
    TpelJPEGComponent& c = *scan_[i];
    c.Ss = ss_, c.Se = se_, c.Ah = ah_, c.Al = al_;
    if (c.QuantTable > 3) {
      Error() = ecJfifComponentId;
      return;
    }
    if (!quantDefined_[c.QuantTable]) {
      Error() = ecJfifTablesMissing;
      return;
    }
    c.Dct.SetInverseMultipliers(quant_[c.QuantTable].data());
    const auto [td, ta] = tables[i];
    // A scan that uses a table that was never defined.
    if ((needDc && (td > 3 || !dcTables_[td].Defined)) ||
        (needAc && (ta > 3 || !acTables_[ta].Defined))) {
      Error() = ecException;
      return;
    }
    c.DcCoder = needDc ? &dcTables_[td] : nullptr;
    c.AcCoder = needAc ? &acTables_[ta] : nullptr;
    c.DcPredictor = 0;
    c.EobRun = 0;
    if (progressive_) {
      if (!c.Coefficients) {
        if (!Reserve(CoefficientBytes(c))) return;
        c.AllocateCoefficients();
      }
    } else if (scanBand_) {
      // One MCU row (a gray image: one block row) is decoded, then converted into the DIB.
      const int rows = scan_.size() == 1 ? 8 : c.V * 8;
      if (c.PlaneRows != rows) c.AllocatePlane(rows);
    } else if (c.PlaneRows != c.BlockRows * 8) {
      if (!Reserve(PlaneBytes(c))) return;
      c.AllocatePlane(c.BlockRows * 8);
      fullPlanes_ = true;
    }
  }
  // Before the bit reader is made: the check may read the rest of the stream, which moves the
  // bytes the reader would point into.
  JpegWrittenBlocks* record = WrittenBlocksOfScan();
  BitReader bits(data_);
  bits.Reset(pos_);
  expectedRestart_ = 0;
  if (record) {
    // The blocks this scan codes, as the write that made these bytes quantised them; the record
    // is used up by this read.
    const ErrorCode e = BaselineBlocks(
        bits, [record, this](TpelJPEGComponent& c, int row, int column, int16_t* block) {
          size_t index = 0;  // the record lists the components in frame order
          while (components_[index].get() != &c) ++index;
          JpegWrittenBlocks::Component& kept = record->components[index];
          // Rows of earlier MCU rows are done with (an MCU row holds V block rows of it).
          if (column == 0) kept.ReleaseRowsBefore(row - row % kept.v);
          const int16_t* zigzag = kept.Block(row, column);
          for (int k = 0; k < 64; ++k) block[kZigzagToNatural[k]] = zigzag[k];
          return ecNone;
        });
    if (e) Error() = e;
    pos_ = record->scanEnd;
    record->Clear();
    return;
  }
  const ErrorCode e = progressive_ ? DecodeProgressive(bits) : DecodeBaseline(bits);
  if (e) Error() = e;
  if (!e && bits.DnlSeen()) Error() = ecException;  // "JPEG, Unexpected DNL marker."
  // Whole bytes the bit reader fetched but did not use go back to the marker loop, which skips
  // zero words (padding some encoders put after the scan); anything else there is data the image
  // did not use.
  pos_ = bits.UnusedPosition();
  for (size_t p = pos_; p < bits.Position() && !Error(); ++p)
    if (data_[p] != 0) Error() = ecUnknownFormat;
}

ErrorCode Decoder::Restart(BitReader& bits) {
  if (bits.DataBitsLeft() >= 8) return ecDecompressionNotSupported;
  size_t p = bits.Position();
  if (At(p) != 0xFF) return ecDecompressionNotSupported;
  const size_t first = p;
  while (At(p) == 0xFF && p - first < kMostPadding) ++p;
  if (At(p) != 0xD0 + expectedRestart_) return ecDecompressionNotSupported;
  ++p;
  expectedRestart_ = (expectedRestart_ + 1) & 7;
  for (TpelJPEGComponent* c : scan_) {
    c->DcPredictor = 0;
    c->EobRun = 0;
  }
  bits.Reset(p);
  return ecNone;
}

ErrorCode Decoder::RestartDue(BitReader& bits, int& untilRestart) {
  if (restartInterval_ == 0) return ecNone;
  if (untilRestart == 0) {
    if (const ErrorCode e = Restart(bits)) return e;
    untilRestart = restartInterval_;
  }
  --untilRestart;
  return ecNone;
}

template <typename NextBlock>
ErrorCode Decoder::BaselineBlocks(BitReader& bits, NextBlock&& next) {
  alignas(32) int16_t block[64];
  int untilRestart = restartInterval_;
  if (scan_.size() > 1) {
    for (int mr = 0; mr < mcuRows_; ++mr) {
      for (int mc = 0; mc < mcuColumns_; ++mc) {
        if (const ErrorCode e = RestartDue(bits, untilRestart)) return e;
        for (TpelJPEGComponent* c : scan_) {
          for (int v = 0; v < c->V; ++v) {
            const int planeRow = scanBand_ ? v * 8 : (mr * c->V + v) * 8;
            for (int h = 0; h < c->H; ++h) {
              if (const ErrorCode e = next(*c, mr * c->V + v, mc * c->H + h, block)) return e;
              c->Dct.Inverse(block, c->PlaneRow(planeRow) + (mc * c->H + h) * 8, c->RowBytes);
            }
          }
        }
      }
      if (scanBand_) ConvertBand(mr);
    }
    return ecNone;
  }
  TpelJPEGComponent& c = *scan_[0];
  const bool band = scanBand_;
  for (int r = 0; r < c.OwnBlockRows; ++r) {
    for (int col = 0; col < c.OwnBlockColumns; ++col) {
      if (const ErrorCode e = RestartDue(bits, untilRestart)) return e;
      if (const ErrorCode e = next(c, r, col, block)) return e;
      c.Dct.Inverse(block, c.PlaneRow(band ? 0 : r * 8) + col * 8, c.RowBytes);
    }
    if (band) {
      // A gray image: copy the block row's samples into the DIB.
      Dib& dib = *codec_.ResultDib;
      const size_t n = std::min<size_t>(dib.RowStride(), c.RowBytes);
      for (int y = r * 8; y < std::min(r * 8 + 8, height_); ++y)
        std::memcpy(dib.RowFromTop(y), c.PlaneRow(y - r * 8), n);
    }
  }
  return ecNone;
}

ErrorCode Decoder::DecodeBaseline(BitReader& bits) {
  return BaselineBlocks(bits, [&bits](TpelJPEGComponent& c, int, int, int16_t* block) {
    return DecodeSequentialBlock(bits, c, block);
  });
}

JpegWrittenBlocks* Decoder::WrittenBlocksOfScan() {
  JpegWrittenBlocks* record = codec_.WrittenBlocks.get();
  if (!record || !record->Filled() || progressive_ || !scanBand_ || restartInterval_ != 0)
    return nullptr;
  // The bytes of that write: the same headers up to this scan's data, the same length, the EOI.
  if (pos_ != record->ScanBegin() || record->scanEnd < record->ScanBegin() ||
      !data_.Ensure(record->FileBytes()) || data_.Ensure(record->FileBytes() + 1) ||
      std::memcmp(data_.data(), record->headers.data(), record->ScanBegin()) != 0 ||
      data_[record->scanEnd] != 0xFF || data_[record->scanEnd + 1] != 0xD9)
    return nullptr;
  // Then the frame parsed from them is the written one; its geometry is checked all the same,
  // since the blocks are indexed by it.
  if (record->components.size() != components_.size()) return nullptr;
  for (size_t i = 0; i < components_.size(); ++i) {
    const TpelJPEGComponent& c = *components_[i];
    const JpegWrittenBlocks::Component& kept = record->components[i];
    if (kept.id != c.Id || kept.h != c.H || kept.v != c.V || kept.blockRows != c.BlockRows ||
        kept.blockColumns != c.BlockColumns || !kept.zigzag)
      return nullptr;
  }
  return record;
}

ErrorCode Decoder::DecodeProgressive(BitReader& bits) {
  using BlockDecoder = ErrorCode (*)(BitReader&, TpelJPEGComponent&, int16_t*);
  BlockDecoder decode;
  if (ss_ == 0)
    decode = ah_ == 0 ? DecodeDcFirst : DecodeDcRefine;
  else
    decode = ah_ == 0 ? DecodeAcFirst : DecodeAcRefine;
  int untilRestart = restartInterval_;
  if (scan_.size() > 1) {
    for (int mr = 0; mr < mcuRows_; ++mr)
      for (int mc = 0; mc < mcuColumns_; ++mc) {
        if (const ErrorCode e = RestartDue(bits, untilRestart)) return e;
        for (TpelJPEGComponent* c : scan_)
          for (int v = 0; v < c->V; ++v)
            for (int h = 0; h < c->H; ++h)
              if (const ErrorCode e = decode(bits, *c, c->Block(mr * c->V + v, mc * c->H + h)))
                return e;
      }
    return ecNone;
  }
  TpelJPEGComponent& c = *scan_[0];
  for (int r = 0; r < c.OwnBlockRows; ++r)
    for (int col = 0; col < c.OwnBlockColumns; ++col) {
      if (const ErrorCode e = RestartDue(bits, untilRestart)) return e;
      if (const ErrorCode e = decode(bits, c, c.Block(r, col))) return e;
    }
  return ecNone;
}

// Converts the picture rows of one MCU row from the one-MCU-row planes into the DIB.
void Decoder::ConvertBand(int mcuRow) {
  Dib& dib = *codec_.ResultDib;
  const int mcuHeight = 8 * maxV_;
  for (int yy = 0; yy < mcuHeight; ++yy) {
    const int y = mcuRow * mcuHeight + yy;
    if (y >= height_) break;
    ConvertRow(yy, dib.RowFromTop(y));
  }
}

void Decoder::ConvertRow(int planeRow, uint8_t* out) {
  if (components_.size() == 1) {
    TpelJPEGComponent& c = *components_[0];
    std::memcpy(out, c.PlaneRow(planeRow / c.VFactor),
                std::min<size_t>(codec_.ResultDib->RowStride(), c.RowBytes));
    return;
  }
  TpelJPEGComponent &a = *components_[0], &b = *components_[1], &c = *components_[2];
  if (codec_.ComponentsAreRgb) {
    const uint8_t *red = a.PlaneRow(planeRow / a.VFactor),
                  *green = b.PlaneRow(planeRow / b.VFactor),
                  *blue = c.PlaneRow(planeRow / c.VFactor);
    for (int x = 0; x < width_; ++x, out += 3) {
      out[0] = blue[x / c.HFactor];
      out[1] = green[x / b.HFactor];
      out[2] = red[x / a.HFactor];
    }
    return;
  }
  YccRowToBgr(a.PlaneRow(planeRow / a.VFactor), a.HFactor, b.PlaneRow(planeRow / b.VFactor),
              b.HFactor, c.PlaneRow(planeRow / c.VFactor), c.HFactor, width_, out);
}

void Decoder::Assemble() {
  if (frameSeen_ && codec_.ResultDib) {
    if (progressive_) {
      for (auto& c : components_) {
        if (!c->Coefficients) {  // never scanned: mid gray
          if (!Reserve(CoefficientBytes(*c))) return;
          c->AllocateCoefficients();
        }
        if (c->PlaneRows != c->BlockRows * 8) {
          if (!Reserve(PlaneBytes(*c))) return;
          c->AllocatePlane(c->BlockRows * 8);
        }
        for (int r = 0; r < c->BlockRows; ++r)
          for (int col = 0; col < c->BlockColumns; ++col)
            c->Dct.Inverse(c->Block(r, col), c->PlaneRow(r * 8) + col * 8, c->RowBytes);
      }
      fullPlanes_ = true;
    }
    if (fullPlanes_) {
      bool complete = true;
      for (auto& c : components_)
        if (c->PlaneRows != c->BlockRows * 8) complete = false;
      if (complete) {
        Dib& dib = *codec_.ResultDib;
        for (int y = 0; y < height_; ++y) ConvertRow(y, dib.RowFromTop(y));
      }
    }
  }
}

void Decoder::Finish() {
  Assemble();
  TpelImageInfo* info = codec_.Info;
  if (info) {
    if (std::vector<uint8_t> icc = iccChunks_.Profile(); !icc.empty())
      info->Metadata.icc = std::move(icc);
  }
  if (info && info->ResolutionUnit <= 1) {
    // Densities in inches or centimetres become pixels per metre; an aspect ratio stays as read.
    info->SetResolutionUnit(6);
    if (codec_.ResultDib) {
      codec_.ResultDib->header.xPelsPerMeter =
          static_cast<int32_t>(std::nearbyint(info->XResolutionPerMetre));
      codec_.ResultDib->header.yPelsPerMeter =
          static_cast<int32_t>(std::nearbyint(info->YResolutionPerMetre));
    }
  }
}

}  // namespace

void TpelJPEGImage::LoadFromStream(Stream* stream) {
  ResultDib.reset();
  if (ReadHeader(stream) == ecNotOpen) return;
  Error = ecNone;
  Compression = cmJpegBaseline;
  // The stream is read only as far as decoding needs; it is left after the bytes used.
  stream->Seek(StreamStart);
  StreamBytes data(stream);
  size_t consumed = 0;
  try {
    Decoder decoder(*this, data);
    consumed = decoder.Run();
  } catch (const std::bad_alloc&) {
    Error = ecNoMemory;
  }
  stream->Seek(StreamStart + static_cast<int64_t>(consumed));
}

}  // namespace pelmora
