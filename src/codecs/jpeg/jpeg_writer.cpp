// The writing side of TpelJPEGImage: samples, forward transform, scan script and markers.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/jpeg/bit_writer.h"
#include "codecs/jpeg/color_convert.h"
#include "codecs/jpeg/entropy_encoder.h"
#include "codecs/jpeg/jpeg_exif.h"
#include "codecs/jpeg/jpeg_forward_plan.h"
#include "codecs/jpeg/jpeg_image.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_metadata_segments.h"
#include "codecs/jpeg/jpeg_tables.h"
#include "platform/parallel_bands.h"

namespace pelmora {

namespace {

using jpeg::ScanSpec;

// Below this many MCU rows a band is not worth a thread.
constexpr int kMinMcuRowsPerBand = 8;

// The writer keeps its blocks in zigzag order, the order the entropy coder walks them.
void NaturalToZigzag(const int16_t* natural, int16_t* out) {
  // Only the first 64 entries of the 80-entry table are read here; each output position k takes
  // the natural coefficient the table names for it.
  for (int k = 0; k < 64; ++k) out[k] = natural[jpeg::kZigzagToNatural[k]];
}

// Forward fills the 32-byte aligned scratch block in natural order, after SetUpComponents(true)
// has set this Dct's multipliers; only the reordered result reaches the component's coefficients.
void ForwardToZigzag(const TpelDCT& dct, const uint8_t* samples, ptrdiff_t stride, int16_t* out) {
  alignas(32) int16_t natural[64];
  dct.Forward(samples, stride, natural);
  NaturalToZigzag(natural, out);
}

// Encode runs SetUpComponents, fills every coefficient block either from a fitting plan or by
// transforming the samples, then writes the headers, the scan script and EOI into one vector;
// KeepBlocks may follow once. The Dib and colour table are held by reference and must outlive the
// encoder.
struct Encoder {
  Encoder(const Dib& source, const std::array<RgbQuad, 256>& table) : dib(source), colors(table) {}
  const Dib& dib;
  const std::array<RgbQuad, 256>& colors;
  // Set by the caller before SetUpComponents; both callers take them from the Dib, which
  // WrittenComponentCount has held to 1..65535.
  int width = 0, height = 0;
  int componentCount = 3;
  int quality = 100;
  bool progressive = false;
  TpelImageInfo* info = nullptr;
  const JpegForwardPlan* plan = nullptr;  // the transform outputs, when they were made once

  // owned keeps the components alive; components holds the same objects in frame order, so index i
  // is the component with Id i + 1.
  std::vector<std::unique_ptr<TpelJPEGComponent>> owned;
  std::vector<TpelJPEGComponent*> components;
  // Index 0 is luminance (or gray), 1 chrominance; only SetUpComponents(true) fills them, and
  // index 1 stays zero for gray.
  std::array<std::array<uint16_t, 64>, 2> quant{};
  // Indexed by quantisation table number, so Cb and Cr share dc[1] and ac[1]; WriteScan resets and
  // rebuilds them for every scan.
  TpelHuffmanJPEG dc[2], ac[2];
  // Where the last sequential scan's entropy-coded data begins and ends in the output.
  size_t scanBegin = 0, scanEnd = 0;

  ErrorCode Encode(std::vector<uint8_t>& out);
  // After a baseline Encode of `out`: hands the coefficients, the headers and the scan's place
  // to `record`.
  void KeepBlocks(JpegWrittenBlocks& record, const std::vector<uint8_t>& out);
  // The components' geometry; with `coding`, also the tables, multipliers and coefficients.
  ErrorCode SetUpComponents(bool coding);
  // The sample blocks of the picture, each handed to block(component, block row, block column,
  // samples, stride) once. Bands of MCU rows [first, end) are independent of each other: each
  // call reads only its own picture rows and keeps its own buffers.
  template <typename BlockFn>
  void TransformColour(BlockFn&& block, int firstMcuRow = 0, int endMcuRow = -1) const;
  template <typename BlockFn>
  void TransformGray(BlockFn&& block, int firstMcuRow = 0, int endMcuRow = -1) const;

 private:
  bool PlanFits() const;
  void QuantisePlan();
  void WriteHeaders(std::vector<uint8_t>& out, ErrorCode& error);
  ErrorCode WriteScan(std::vector<uint8_t>& out, const ScanSpec& scan, bool dcTables,
                      bool acTables);
};

ErrorCode Encoder::SetUpComponents(bool coding) {
  // The tables come first because the loop below hands them to each component's Dct.
  if (coding) {
    quant[0] = jpeg::ScaledQuantTable(jpeg::kLuminanceBase, quality);
    if (componentCount == 3) quant[1] = jpeg::ScaledQuantTable(jpeg::kChrominanceBase, quality);
  }
  for (int i = 0; i < componentCount; ++i) {
    auto c = std::make_unique<TpelJPEGComponent>(i + 1);
    // Only Y of a colour picture gets 2 x 2; the chroma keep the constructor's factors, and
    // TransformColour's 2 x 2 averaging and its one chroma block row per MCU row rely on that.
    if (componentCount == 3 && i == 0) c->H = c->V = 2;  // 4:2:0
    // The table number also picks the Huffman pair, so both chroma components share table 1 and
    // both of its coders.
    c->QuantTable = i == 0 ? 0 : 1;
    c->DcCoder = &dc[c->QuantTable];
    c->AcCoder = &ac[c->QuantTable];
    // The raw pointer is taken before the move; the object stays on the heap, so it remains valid
    // while owned holds it.
    components.push_back(c.get());
    owned.push_back(std::move(c));
  }
  // The largest factors, 2 x 2 for colour, are handed to every component's SetGeometry as the MCU
  // layout.
  int maxH = 0, maxV = 0;
  for (const TpelJPEGComponent* c : components) {
    maxH = std::max(maxH, c->H);
    maxV = std::max(maxV, c->V);
  }
  for (TpelJPEGComponent* c : components) {
    // A failure returns at once, leaving later components without geometry or coefficients; both
    // callers stop on any error.
    if (const ErrorCode e = c->SetGeometry(maxH, maxV, width, height)) return e;
    if (!coding) continue;
    c->Dct.SetForwardMultipliers(quant[c->QuantTable].data());
    c->AllocateCoefficients(false);  // the transform writes every block
  }
  return ecNone;
}

// One MCU row at a time: convert its picture rows (rows below the picture repeat the last one,
// columns right of it the last sample), average the chroma 2 x 2 with truncation, transform.
template <typename BlockFn>
void Encoder::TransformColour(BlockFn&& block, int firstMcuRow, int endMcuRow) const {
  TpelJPEGComponent& Y = *components[0];
  TpelJPEGComponent& Cb = *components[1];
  TpelJPEGComponent& Cr = *components[2];
  // 16 picture rows per MCU row for 4:2:0.
  const int bandRows = 8 * Y.MaxV;
  const int rowBytes = Y.RowBytes;  // McuColumns x MaxH x 8: the full padded width
  const int chromaBytes = Cb.RowBytes;
  // 1, 3 or 4 bytes, since WrittenComponentCount admits only 8, 24 and 32 bits.
  const int pixelBytes = dib.BitCount() / 8;
  // Each call owns these buffers: one MCU row of luma, eight rows of finished chroma, two
  // full-width chroma rows and their two halved forms; that is what lets bands run on separate
  // threads.
  std::vector<uint8_t> yBand(static_cast<size_t>(bandRows) * rowBytes);
  std::vector<uint8_t> cbBand(static_cast<size_t>(8) * chromaBytes), crBand(cbBand.size());
  std::vector<uint8_t> cbFull(static_cast<size_t>(2) * rowBytes), crFull(cbFull.size());
  std::vector<uint8_t> cbHalf(static_cast<size_t>(2) * chromaBytes), crHalf(cbHalf.size());
  std::vector<uint8_t> palette;  // converted colour table of 8-bit DIBs
  std::vector<jpeg::Ycc> paletteYcc;
  // 8-bit colour pictures convert the 256 table entries once, so each pixel is a lookup.
  if (pixelBytes == 1) {
    paletteYcc.resize(256);
    for (int i = 0; i < 256; ++i)
      paletteYcc[i] = jpeg::RgbToYcc(colors[i].red, colors[i].green, colors[i].blue);
  }
  auto convertRow = [&](int pictureRow, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    // Rows past the bottom read the last picture row; width is at least 1, so the padding below
    // can read sample width - 1.
    const uint8_t* src = dib.RowFromTop(std::min(pictureRow, height - 1));
    if (pixelBytes == 1) {
      for (int x = 0; x < width; ++x) {
        const jpeg::Ycc v = paletteYcc[src[x]];
        y[x] = v.y, cb[x] = v.cb, cr[x] = v.cr;
      }
    } else {
      jpeg::BgrRowToYcc(src, pixelBytes, width, y, cb, cr);
    }
    std::fill(y + width, y + rowBytes, y[width - 1]);
    std::fill(cb + width, cb + rowBytes, cb[width - 1]);
    std::fill(cr + width, cr + rowBytes, cr[width - 1]);
  };
  if (endMcuRow < 0) endMcuRow = Y.McuRows;
  for (int mr = firstMcuRow; mr < endMcuRow; ++mr) {
    const int top = mr * bandRows;
    // Picture rows go in pairs: rows r and r + 1 become chroma row r / 2, so the 16 luma rows of
    // an MCU row give the 8 rows cbBand holds; for r = 6, rows 6 and 7 make chroma row 3.
    for (int r = 0; r < bandRows; r += 2) {
      for (int k = 0; k < 2; ++k) {
        uint8_t* y = yBand.data() + static_cast<size_t>(r + k) * rowBytes;
        uint8_t* cb = cbFull.data() + static_cast<size_t>(k) * rowBytes;
        uint8_t* cr = crFull.data() + static_cast<size_t>(k) * rowBytes;
        convertRow(top + r + k, y, cb, cr);  // rows below the picture repeat the last one
        // Each full-width chroma row is halved horizontally into row k of the halved pair, which
        // AverageRows then merges vertically.
        jpeg::HalveRow(cb, chromaBytes, cbHalf.data() + static_cast<size_t>(k) * chromaBytes);
        jpeg::HalveRow(cr, chromaBytes, crHalf.data() + static_cast<size_t>(k) * chromaBytes);
      }
      jpeg::AverageRows(cbHalf.data(), cbHalf.data() + chromaBytes, chromaBytes,
                        cbBand.data() + static_cast<size_t>(r / 2) * chromaBytes);
      jpeg::AverageRows(crHalf.data(), crHalf.data() + chromaBytes, chromaBytes,
                        crBand.data() + static_cast<size_t>(r / 2) * chromaBytes);
    }
    // Y.V block rows per MCU row, so the luma block row is mr * Y.V + v; each chroma component has
    // exactly one block row per MCU row, numbered mr.
    for (int v = 0; v < Y.V; ++v)
      for (int b = 0; b < Y.BlockColumns; ++b)
        block(Y, mr * Y.V + v, b, yBand.data() + static_cast<size_t>(v) * 8 * rowBytes + b * 8,
              rowBytes);
    for (int b = 0; b < Cb.BlockColumns; ++b) {
      block(Cb, mr, b, cbBand.data() + b * 8, chromaBytes);
      block(Cr, mr, b, crBand.data() + b * 8, chromaBytes);
    }
  }
}

// Gray: the sample is the gray level of the pixel's colour-table entry (for the usual ramps the
// index itself, or 255 minus it for a white-first table).
template <typename BlockFn>
void Encoder::TransformGray(BlockFn&& block, int firstMcuRow, int endMcuRow) const {
  TpelJPEGComponent& Y = *components[0];
  const int rowBytes = Y.RowBytes;
  std::vector<uint8_t> band(static_cast<size_t>(8) * rowBytes);
  uint8_t level[256];
  // The red channel of the table entry is taken as the gray level; WrittenComponentCount picks one
  // component only for the gray kinds of table.
  for (int i = 0; i < 256; ++i) level[i] = colors[i].red;
  if (endMcuRow < 0) endMcuRow = Y.BlockRows;  // one block row per MCU row in gray
  for (int br = firstMcuRow; br < endMcuRow; ++br) {
    for (int r = 0; r < 8; ++r) {
      uint8_t* out = band.data() + static_cast<size_t>(r) * rowBytes;
      const int pictureRow = br * 8 + r;
      // Rows below the picture copy the band row above, which already holds the last picture row;
      // at r = 0 there is no row above in this band, so the clamped source row is read instead.
      if (pictureRow >= height && r > 0) {
        std::copy_n(out - rowBytes, rowBytes, out);
        continue;
      }
      const uint8_t* src = dib.RowFromTop(std::min(pictureRow, height - 1));
      for (int x = 0; x < width; ++x) out[x] = level[src[x]];
      std::fill(out + width, out + rowBytes, out[width - 1]);
    }
    for (int b = 0; b < Y.BlockColumns; ++b) block(Y, br, b, band.data() + b * 8, rowBytes);
  }
}

void Encoder::WriteHeaders(std::vector<uint8_t>& out, ErrorCode& error) {
  jpeg::WriteMarker(out, jpeg::kSOI);
  uint8_t units = 0;
  uint16_t xDensity = 1, yDensity = 1;
  if (info) {
    // This rewrites the caller's info: a missing resolution selects unit 5 and any unit above 1
    // other than 5 becomes 0, so only units 0 and 1 reach the density branch.
    if (info->GetXResolution() == 0 || info->GetYResolution() == 0)
      info->SetResolutionUnit(5);
    else if (info->ResolutionUnit > 1 && info->ResolutionUnit != 5)
      info->SetResolutionUnit(0);
    // Rounded with the current rounding mode (to nearest even by default) and clamped to 16 bits:
    // 72.4 gives 72, 300000 gives 65535.
    auto density = [](double v) {
      return static_cast<uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0));
    };
    switch (info->ResolutionUnit) {
      case 0:
      case 1:
        // JFIF unit codes 1 and 2 for info units 0 and 1; without info the segment says no units
        // with a 1:1 aspect.
        units = static_cast<uint8_t>(info->ResolutionUnit + 1);
        xDensity = density(info->GetXResolution());
        yDensity = density(info->GetYResolution());
        break;
      default:
        // Unit code 0: the two fields are an aspect ratio, taken from AspectX and AspectY.
        units = 0;
        xDensity = info->AspectX;
        yDensity = info->AspectY;
        break;
    }
  }
  jpeg::WriteApp0(out, units, xDensity, yDensity);
  // The file's own Exif block goes out as it was, upright like the pixels written; only a
  // picture without one (or with one too large for a segment) gets the block made from the
  // records.
  const bool exifBlockWritten =
      info && !info->Metadata.exif.empty() &&
      jpeg::WriteExifSegment(out, ExifWithOrientationOne(info->Metadata.exif));
  if (info && info->Exif && !exifBlockWritten) {
    // An error from building the body stops the headers here; Encode then returns it and
    // SaveToStream writes nothing.
    const std::vector<uint8_t> body = jpeg::BuildExifBody(*info, error);
    if (error) return;
    jpeg::WriteApp1(out, body);
  }
  if (info) {
    jpeg::WriteXmpSegment(out, info->Metadata.xmp);
    jpeg::WriteIccSegments(out, info->Metadata.icc);
  }
  if (info && !info->Description.empty()) jpeg::WriteComment(out, info->Description);
  // Metadata segments precede the frame header; the quantisation tables follow it, which is
  // allowed since they only need to come before the first scan.
  jpeg::WriteFrameHeader(out, progressive ? jpeg::kSOF2 : jpeg::kSOF0, width, height, components);
  jpeg::WriteQuantTable(out, 0, quant[0]);
  // Gray pictures write only table 0, the one their single component uses.
  if (componentCount == 3) jpeg::WriteQuantTable(out, 1, quant[1]);
}

ErrorCode Encoder::WriteScan(std::vector<uint8_t>& out, const ScanSpec& scan, bool dcTables,
                             bool acTables) {
  if (scan.progressive) {
    // A progressive DC scan must cover coefficient 0 alone, and an AC scan only one component;
    // Encode's scripts keep both rules.
    if (scan.ss == 0 && scan.se != 0) return ecJfifDcAndAc;
    if (scan.ss != 0 && scan.components.size() > 1) return ecJfifComponentCount;
  }
  // Statistics pass, then the tables of the scan's first two components.
  for (int t = 0; t < 2; ++t) {
    // Both pairs are cleared for every scan, so each scan's codes are fitted to its own symbols;
    // the counting pass below fills them.
    dc[t].Reset();
    ac[t].Reset();
  }
  if (dcTables || acTables) {
    // A null writer makes this the counting pass; the scan is encoded a second time below with the
    // codes built from these counts.
    jpeg::EncodeScan(scan, nullptr);
    // Two components suffice: in an interleaved colour scan the first two use tables 0 and 1 and
    // Cr shares table 1; a scan of Cr alone has i = 0 and t = 1.
    for (size_t i = 0; i < scan.components.size() && i < 2; ++i) {
      const int t = scan.components[i]->QuantTable;
      std::vector<std::pair<uint8_t, const TpelHuffmanJPEG*>> tables;
      if (dcTables) {
        dc[t].BuildOptimal();
        // A build failure returns before any scan header, though tables of an earlier component
        // may already be in out.
        if (dc[t].Status) return dc[t].Status;
        // The class goes in the high nibble (0 DC, 1 AC) and the table number in the low one, so
        // AC table 1 is 0x11.
        tables.emplace_back(static_cast<uint8_t>(0x00 + t), &dc[t]);
      }
      if (acTables) {
        ac[t].BuildOptimal();
        if (ac[t].Status) return ac[t].Status;
        tables.emplace_back(static_cast<uint8_t>(0x10 + t), &ac[t]);
      }
      jpeg::WriteHuffmanTables(out, tables);
    }
  }
  jpeg::WriteScanHeader(out, scan.components, scan.ss, scan.se, scan.ah, scan.al);
  // scanBegin marks the first entropy-coded byte and scanEnd the byte after the last; for a
  // baseline file EOI follows at once, so scanEnd + 2 is the file length JpegWrittenBlocks
  // expects. A progressive file keeps only its last scan's values.
  scanBegin = out.size();
  jpeg::BitWriter writer(out);
  const ErrorCode error = jpeg::EncodeScan(scan, &writer);
  scanEnd = out.size();
  return error;
}

void Encoder::KeepBlocks(JpegWrittenBlocks& record, const std::vector<uint8_t>& out) {
  record.Clear();
  for (TpelJPEGComponent* c : components) {
    JpegWrittenBlocks::Component& kept = record.components.emplace_back();
    kept.id = c->Id;
    kept.h = c->H;
    kept.v = c->V;
    kept.blockRows = c->BlockRows;
    kept.blockColumns = c->BlockColumns;
    // The coefficients move out, so KeepBlocks runs at most once per Encode and the encoder holds
    // no blocks afterwards.
    kept.zigzag = std::move(c->Coefficients);
  }
  // Everything before the entropy-coded data, SOI included, since out began empty in SaveToStream.
  record.headers.assign(out.begin(), out.begin() + static_cast<ptrdiff_t>(scanBegin));
  record.scanEnd = scanEnd;
}

bool Encoder::PlanFits() const {
  // Only counts and block grids are compared: the plan holds transform outputs before
  // quantisation, so one plan fits any quality.
  if (plan->components.size() != components.size()) return false;
  for (size_t i = 0; i < components.size(); ++i) {
    const JpegForwardPlan::Component& p = plan->components[i];
    if (p.blockRows != components[i]->BlockRows || p.blockColumns != components[i]->BlockColumns)
      return false;
  }
  return true;
}

// The end of ForwardToZigzag on the stored transform outputs.
void Encoder::QuantisePlan() {
  alignas(32) int16_t natural[64];
  // Plan components are in the same frame order as components, so index i pairs them.
  for (size_t i = 0; i < components.size(); ++i) {
    TpelJPEGComponent& c = *components[i];
    const JpegForwardPlan::Component& p = plan->components[i];
    for (int row = 0; row < c.BlockRows; ++row)
      for (int column = 0; column < c.BlockColumns; ++column) {
        c.Dct.Quantise(p.Block(row, column), natural);
        NaturalToZigzag(natural, c.Block(row, column));
      }
  }
}

ErrorCode Encoder::Encode(std::vector<uint8_t>& out) {
  if (const ErrorCode e = SetUpComponents(true)) return e;
  // A plan whose block grid disagrees is dropped and the samples are transformed afresh.
  if (plan && !PlanFits()) plan = nullptr;
  if (plan) {
    QuantisePlan();
  } else {
    auto forward = [](TpelJPEGComponent& c, int row, int column, const uint8_t* samples,
                      ptrdiff_t stride) {
      ForwardToZigzag(c.Dct, samples, stride, c.Block(row, column));
    };
    if (componentCount == 3)
      TransformColour(forward);
    else
      TransformGray(forward);
  }
  ErrorCode error = ecNone;
  WriteHeaders(out, error);
  if (error) return error;
  // Builds a ScanSpec from a component list, the spectral range ss..se and the
  // successive-approximation bits ah and al.
  auto scan = [&](std::vector<TpelJPEGComponent*> list, int ss, int se, int ah, int al) {
    ScanSpec s;
    s.components = std::move(list);
    s.ss = ss, s.se = se, s.ah = ah, s.al = al;
    s.progressive = progressive;
    return s;
  };
  TpelJPEGComponent* c1 = components[0];
  if (!progressive) {
    // Baseline: one interleaved scan of all 64 coefficients with its own DC and AC tables.
    error = WriteScan(out, scan(components, 0, 63, 0, 0), true, true);
  } else if (componentCount == 1) {
    // Gray progressive: DC alone, then AC 1..5 and 6..63, all at full precision; the DC scan
    // builds only DC tables and the AC scans only AC ones.
    for (const ScanSpec& s :
         {scan({c1}, 0, 0, 0, 0), scan({c1}, 1, 5, 0, 0), scan({c1}, 6, 63, 0, 0)}) {
      if ((error = WriteScan(out, s, s.ss == 0, s.ss != 0))) break;
    }
  } else {
    TpelJPEGComponent* c2 = components[1];
    TpelJPEGComponent* c3 = components[2];
    // Colour progressive: a first pass at point transform 1 (the DC of all three interleaved, then
    // each component's AC), then a refinement pass with ah = 1 and al = 0 in the same order.
    const ScanSpec script[] = {scan(components, 0, 0, 0, 1), scan({c1}, 1, 63, 0, 1),
                               scan({c2}, 1, 63, 0, 1),      scan({c3}, 1, 63, 0, 1),
                               scan(components, 0, 0, 1, 0), scan({c1}, 1, 63, 1, 0),
                               scan({c2}, 1, 63, 1, 0),      scan({c3}, 1, 63, 1, 0)};
    for (const ScanSpec& s : script) {
      const bool dcScan = s.ss == 0;
      // The DC refinement sends raw bits and needs no tables.
      if ((error = WriteScan(out, s, dcScan && s.ah == 0, !dcScan))) break;
    }
  }
  // After a failed scan out holds a partial file without EOI; SaveToStream writes none of it.
  if (error) return error;
  jpeg::WriteMarker(out, jpeg::kEOI);
  return ecNone;
}

}  // namespace

void TpelJPEGImage::SaveToStream(Stream* stream) {
  Error = ecNone;
  // Cleared up front, so any failure or a progressive write leaves the record unfilled.
  if (WrittenBlocks) WrittenBlocks->Clear();
  if (!stream) return;
  Buffer.BigEndian = true;
  Buffer.Attach(stream);
  Buffer.SetWriting(true);
  if (!ReadDib()) return;
  const int componentCount = WrittenComponentCount();
  // WrittenComponentCount has set Error whenever it returns 0.
  if (componentCount == 0) return;
  const int width = SourceDib->Width(), height = SourceDib->Height();
  const bool progressive = Compression == cmJpegProgressive;
  Interlaced = progressive ? 0 : 1;
  Encoder encoder{*SourceDib, ColorTable};
  encoder.width = width;
  encoder.height = height;
  encoder.componentCount = componentCount;
  encoder.quality = Quality;
  encoder.progressive = progressive;
  encoder.info = Info;
  // MadeFrom checks that the plan came from this very Dib in its current form; Encode still checks
  // its block grid.
  if (ForwardPlan && ForwardPlan->MadeFrom(*SourceDib)) encoder.plan = ForwardPlan.get();
  std::vector<uint8_t> bytes;
  // bad_alloc from any buffer of the encode becomes ecNoMemory; bytes reach the stream only after
  // the whole file is built.
  try {
    Error = encoder.Encode(bytes);
  } catch (const std::bad_alloc&) {
    Error = ecNoMemory;
  }
  if (Error) return;  // nothing is written for a failed encoding
  Buffer.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  Buffer.Flush();
  if (Buffer.WriteFailed()) Error = ecWriteError;
  // Only a successful baseline write fills the record, and from the same bytes that went to the
  // stream.
  if (WrittenBlocks && !Error && !progressive) encoder.KeepBlocks(*WrittenBlocks, bytes);
}

int TpelJPEGImage::WrittenComponentCount() {
  const int kind = PhotometricKind();
  // 15- and 16-bit RGB and every depth other than 8, 24 and 32 are refused.
  if (kind == pkRgb15Or16 || (BitCount != 8 && BitCount != 24 && BitCount != 32)) {
    Error = ecBitDepthNotSupported;
    return 0;
  }
  const int width = SourceDib->Width(), height = SourceDib->Height();
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    Error = ecBadParameters;  // a JPEG frame holds 16-bit sizes
    return 0;
  }
  // Only 8-bit gray tables give one component; an 8-bit colour table goes through paletteYcc as
  // three.
  return BitCount == 8 && (kind == pkGrayWhiteFirst || kind == pkGrayBlackFirst) ? 1 : 3;
}

std::shared_ptr<const JpegForwardPlan> TpelJPEGImage::MakeForwardPlan(const Dib& dib, int threads) {
  Error = ecNone;
  // No info is used, so neither metadata nor quality enters; the plan depends only on pixels and
  // geometry.
  SourceDib = &dib;
  Info = nullptr;
  if (!ReadDib()) return nullptr;
  const int componentCount = WrittenComponentCount();
  if (componentCount == 0) return nullptr;
  try {
    auto plan = std::make_shared<JpegForwardPlan>();
    Encoder encoder{dib, ColorTable};
    encoder.width = dib.Width();
    encoder.height = dib.Height();
    encoder.componentCount = componentCount;
    // Geometry only: no quantisation tables, multipliers or coefficient blocks are made.
    if ((Error = encoder.SetUpComponents(false))) return nullptr;
    for (const TpelJPEGComponent* c : encoder.components) {
      JpegForwardPlan::Component& p = plan->components.emplace_back();
      p.blockRows = c->BlockRows;
      p.blockColumns = c->BlockColumns;
      // One float per coefficient, left uninitialised because every block is written once by the
      // bands below.
      p.outputs = MakeBlockArray<float>(static_cast<size_t>(c->BlockRows) * c->BlockColumns * 64,
                                        BlockFill::kUninitialised);
    }
    auto keep = [&plan](TpelJPEGComponent& c, int row, int column, const uint8_t* samples,
                        ptrdiff_t stride) {
      // Component ids are i + 1, so Id - 1 indexes the plan in frame order.
      JpegForwardPlan::Component& p = plan->components[static_cast<size_t>(c.Id - 1)];
      TpelDCT::ForwardOutputs(samples, stride, p.Block(row, column));
    };
    // Every block is written once by whichever band holds it, so the bands' order does not
    // matter; the run's threads split the MCU rows in equal bands.
    const int mcuRows = encoder.components[0]->McuRows;
    // The band count comes from the MCU row count, the threads and the minimum of
    // kMinMcuRowsPerBand rows.
    const int bands = BandCount(mcuRows, threads, kMinMcuRowsPerBand);
    RunBands(bands, [&](int band) {
      const auto [first, end] = BandRows(mcuRows, band, bands);
      if (componentCount == 3)
        encoder.TransformColour(keep, first, end);
      else
        encoder.TransformGray(keep, first, end);
    });
    // These are the values MadeFrom later compares against a Dib.
    plan->source = &dib;
    plan->pixels = dib.bits.data();
    plan->width = dib.Width();
    plan->height = dib.Height();
    plan->bitCount = BitCount;
    plan->rowStride = dib.RowStride();
    plan->colors = dib.colors;
    return plan;
  } catch (const std::bad_alloc&) {
    Error = ecNoMemory;
    return nullptr;
  }
}

std::shared_ptr<const JpegForwardPlan> JpegForwardPlan::Make(const Dib& dib, int threads) {
  // A throwaway coder: its Error is lost, so a failure shows only as a null plan.
  TpelJPEGImage coder;
  return coder.MakeForwardPlan(dib, threads);
}

bool JpegForwardPlan::MadeFrom(const Dib& dib) const {
  // The Dib's identity and pixel buffer address are compared, along with geometry, depth, stride
  // and colours, but not the pixel values.
  return source == &dib && pixels == dib.bits.data() && width == dib.Width() &&
         height == dib.Height() && bitCount == dib.header.planes * dib.header.bitCount &&
         rowStride == dib.RowStride() && colors == dib.colors;
}

}  // namespace pelmora
