// Writing side of TpelTIFFImage: one little-endian IFD after the pixel strips.
#include <algorithm>
#include <cmath>
#include <new>

#include "codecs/tiff/ccitt_coder.h"
#include "codecs/tiff/ccitt_modified_huffman.h"
#include "codecs/tiff/packbits_coder.h"
#include "codecs/tiff/tiff_exif_block.h"
#include "codecs/tiff/tiff_image.h"
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff/tiff_metadata_tags.h"
#include "codecs/tiff/tiff_pixel_rows.h"
#include "platform/bitmap_convert.h"

namespace pelmora {

namespace {

// Whether a gray colour table is exactly the ramp that photometric kind 0 or 1 implies; other
// gray tables keep their levels only as a palette.
bool IsGrayRamp(const std::array<RgbQuad, 256>& table, int bits, int kind) {
  // Level i of the ramp is step * i, so the table must run evenly from 0 to 255; for 4 bits,
  // entries = 16 and step = 255 / 15 = 17, giving 0, 17, …, 255.
  const int entries = 1 << bits;
  const int step = 255 / (entries - 1);
  for (int i = 0; i < entries; ++i) {
    // White-first kind reverses the ramp, so for 1 bit the table must read {255, 0} rather than
    // {0, 255}.
    const int level = kind == pkGrayWhiteFirst ? 255 - step * i : step * i;
    if (table[i].red != level || table[i].green != level || table[i].blue != level) return false;
  }
  return true;
}

}  // namespace

// The header is written with a zero IFD offset, then the strips, then the IFD; only then is the
// real offset patched in at start + 4, so the order of these steps cannot change.
void TpelTIFFImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Buffer.BigEndian = false;
  if (!ReadDib()) return;
  // Every strip offset and the IFD offset are taken relative to this position, so the TIFF may
  // begin partway into the stream.
  const int64_t start = Buffer.GetPosition();

  // 15- and 16-bit pixels have no TIFF layout here; they are written as 24-bit RGB.
  const Dib* source = SourceDib;
  std::unique_ptr<Dib> converted;
  if (BitCount == 15 || BitCount == 16) {
    converted = ConvertTo24Bits(*SourceDib);
    if (!converted) {
      Error = ecNoMemory;
      return;
    }
    source = converted.get();
    // Later decisions (samples, coder, row size) read BitCount, so it must describe the converted
    // DIB, not the caller's.
    BitCount = 24;
  }
  if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 24 && BitCount != 32) {
    Error = ecBitDepthNotSupported;
    return;
  }
  const int width = source->Width();
  const int height = source->Height();

  // These are the TIFF Compression tag values: 1 none, 2 CCITT modified Huffman, 3 T.4, 4 T.6, 5
  // LZW, 32773 PackBits.
  uint32_t tiffCompression = 0;
  switch (Compression) {
    case kNone: tiffCompression = 1; break;
    case kModifiedHuffman: tiffCompression = 2; break;
    case kT4OneDimensional:
    case kT4TwoDimensional: tiffCompression = 3; break;
    case kT6: tiffCompression = 4; break;
    case kLzw: tiffCompression = 5; break;
    case kPackBits: tiffCompression = 32773; break;
    default: Error = ecCompressionNotSupported; return;
  }
  const bool fax = tiffCompression >= 2 && tiffCompression <= 4;
  // Codes 2 to 4 are the fax codings, which are defined only for bilevel data.
  if (fax && BitCount != 1) {
    Error = ecColorFormatNotSupported;
    return;
  }

  // Samples and photometric interpretation.
  SamplesPerPixel = BitCount >= 24 ? BitCount / 8 : 1;
  // For example, 32 bits gives four samples of 8 bits, while 4 bits gives one sample of 4 bits.
  BitsPerSample = BitCount >= 24 ? 8 : BitCount;
  std::unique_ptr<Dib> inverted;
  if (BitCount >= 24) {
    Photometric = pkRgb;
  } else {
    Photometric = PhotometricKind();
    // A gray kind whose table is not the exact ramp falls back to palette, so the levels survive
    // through the ColorMap written below.
    if (Photometric != pkPalette && !IsGrayRamp(ColorTable, BitCount, Photometric))
      Photometric = pkPalette;
    if (TiffOption && BitCount == 1 && Photometric == pkGrayBlackFirst) {
      // Bilevel images go out white-is-zero, as fax readers expect; the caller's DIB stays.
      inverted = InvertedCopy(*source);
      if (!inverted) {
        Error = ecNoMemory;
        return;
      }
      source = inverted.get();
      Photometric = pkGrayWhiteFirst;
    }
  }
  // The predictor is used only for LZW on gray or RGB data of 8-bit samples; palette indices are
  // never differenced.
  Predictor = tiffCompression == 5 && Photometric != pkPalette &&
              (BitCount == 8 || BitCount == 24 || BitCount == 32);

  // The row coder and the DIB it reads: every coder but LZW takes samples in file order.
  std::unique_ptr<Dib> fileOrder;
  // This drops any coder left over from an earlier save before a new one is chosen.
  Coder.reset();
  switch (tiffCompression) {
    case 2: Coder = std::make_unique<TpelImageModifiedHuffman>(); break;
    case 3:
      Coder = std::make_unique<TpelImageCCITT>(Compression == kT4TwoDimensional
                                                   ? TpelImageCCITT::kT4TwoDimensional
                                                   : TpelImageCCITT::kT4OneDimensional);
      break;
    case 4: Coder = std::make_unique<TpelImageCCITT>(TpelImageCCITT::kT6); break;
    case 5: Coder = MakeTiffLzwEncoder(BitCount, Predictor); break;
    case 32773: Coder = std::make_unique<TpelImagePackBits>(); break;
    default: break;
  }
  // Only code 1 runs without a coder; any other code whose coder could not be made stops here.
  if (tiffCompression != 1 && !Coder) {
    Error = ecCompressionNotSupported;
    return;
  }
  // Fax codings require 1 bit, so at 24 or 32 bits only PackBits reaches this copy; LZW receives
  // BitCount and works from the DIB as it is.
  if (Coder && tiffCompression != 5 && BitCount >= 24) {
    fileOrder = FileOrderCopy(*source);
    if (!fileOrder) {
      Error = ecNoMemory;
      return;
    }
    source = fileOrder.get();
  }

  // Strips: 16 rows; LZW about 8 KiB of rows; uncompressed and fax data one strip.
  const int64_t rowBytes = (int64_t{width} * BitCount + 7) / 8;
  int rowsPerStrip = 16;
  if (tiffCompression == 5)
    rowsPerStrip = static_cast<int>(std::max<int64_t>(1, std::llround(8192.0 / rowBytes)));
  else if (tiffCompression == 1 || fax)
    rowsPerStrip = height;
  rowsPerStrip = std::min(rowsPerStrip, height);
  // Rounds up: height 100 with 16 rows per strip gives 7 strips, the last holding 4 rows.
  const int stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;

  // "II" and 42 mark a little-endian TIFF, and the four zero bytes reserve the IFD offset patched
  // at the end.
  const uint8_t head[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  Buffer.Write(head, sizeof head);
  std::vector<uint32_t> offsets, counts;
  offsets.reserve(static_cast<size_t>(stripCount));
  counts.reserve(static_cast<size_t>(stripCount));
  if (Coder) {
    Coder->SetImage(source);
    Coder->SetRowOrder(true);
  }
  std::vector<uint8_t> fileRow(static_cast<size_t>(rowBytes));
  for (int s = 0; s < stripCount; ++s) {
    const int first = s * rowsPerStrip;
    const int rows = std::min(rowsPerStrip, height - first);
    // Offsets are measured from start, matching the IFD offset written in the header.
    offsets.push_back(static_cast<uint32_t>(Buffer.GetPosition() - start));
    if (!Coder) {
      for (int y = first; y < first + rows; ++y) {
        const uint8_t* row = source->RowFromTop(y);
        // Uncompressed RGB got no file-order copy above, so each row is reordered here into the
        // scratch row.
        if (SamplesPerPixel >= 3) {
          CopyInFileOrder(row, width, SamplesPerPixel, fileRow.data());
          row = fileRow.data();
        }
        Buffer.Write(row, rowBytes);
      }
      // The byte count is the unpadded rowBytes times rows, matching exactly what was written.
      counts.push_back(static_cast<uint32_t>(rowBytes * rows));
    } else {
      // Each call is given the stored size of the next `rows` rows, padding included, and Output
      // holds that strip's encoded bytes.
      const ErrorCode result = Coder->Compress(int64_t{source->RowStride()} * rows);
      if (result != ecNone) {
        Error = result;
        // What is already buffered still reaches the stream, but the error code is kept.
        Buffer.Flush();
        return;
      }
      const std::vector<uint8_t>& out = Coder->Output();
      Buffer.Write(out.data(), static_cast<int64_t>(out.size()));
      counts.push_back(static_cast<uint32_t>(out.size()));
    }
    if (OnProgress) {
      bool cancel = false;
      // The percentage counts finished strips: after 3 of 7 strips it reports 300 / 7 = 42.
      OnProgress((s + 1) * 100 / stripCount, cancel);
      if (cancel) {
        Error = ecUserCanceled;
        Buffer.Flush();
        return;
      }
    }
  }
  Coder.reset();

  // The IFD, on a word boundary after the strips.
  if ((Buffer.GetPosition() - start) & 1) Buffer.WriteByte(0);
  const int64_t ifdOffset = Buffer.GetPosition() - start;
  TpelExifImage ifd;
  // A value of 2 sets the bit that marks one page of a multi-page image.
  ifd.AddLong(tiff_tag::NewSubfileType, 2);
  ifd.AddLong(tiff_tag::ImageWidth, static_cast<uint32_t>(width));
  ifd.AddLong(tiff_tag::ImageLength, static_cast<uint32_t>(height));
  // Only the first SamplesPerPixel entries are used: one entry for gray or palette, three or four
  // of 8 bits for RGB.
  const uint16_t bits[4] = {static_cast<uint16_t>(BitsPerSample), 8, 8, 8};
  ifd.AddShorts(tiff_tag::BitsPerSample, {bits, static_cast<size_t>(SamplesPerPixel)});
  ifd.AddShort(tiff_tag::SamplesPerPixel, static_cast<uint16_t>(SamplesPerPixel));
  ifd.AddShort(tiff_tag::Compression, static_cast<uint16_t>(tiffCompression));
  ifd.AddShort(tiff_tag::Photometric, static_cast<uint16_t>(Photometric));
  // A fill order of 1 means that within each byte, bits are filled starting from the high-order
  // bit.
  ifd.AddShort(tiff_tag::FillOrder, 1);
  if (tiffCompression == 3)
    ifd.AddLong(tiff_tag::T4Options, Compression == kT4TwoDimensional ? 1 : 0);
  if (tiffCompression == 4) ifd.AddLong(tiff_tag::T6Options, 0);
  if (tiffCompression == 5) ifd.AddShort(tiff_tag::Predictor, Predictor ? 2 : 1);
  // The fourth sample of 32-bit pixels carries no colour: unspecified extra data.
  if (SamplesPerPixel == 4) ifd.AddShort(tiff_tag::ExtraSamples, 0);
  // Unit 2 is inches; a denominator of 10000 keeps four decimals of the dots per inch.
  ifd.AddShort(tiff_tag::ResolutionUnit, 2);
  ifd.AddRational(tiff_tag::XResolution, DotsPerInchTimes10000(Header.xPelsPerMeter), 10000);
  ifd.AddRational(tiff_tag::YResolution, DotsPerInchTimes10000(Header.yPelsPerMeter), 10000);
  ifd.AddRational(tiff_tag::XPosition, 0, 1);
  ifd.AddRational(tiff_tag::YPosition, 0, 1);
  if (Info) {
    ifd.AddInfoTags(*Info);
    AddMetadataTags(ifd, Info->Metadata);
  }
  // Page number and page count (TIFF defines the tag as two values).
  const uint16_t page[2] = {static_cast<uint16_t>(std::max(ImageIndex, 0)), 1};
  ifd.AddShorts(tiff_tag::PageNumber, page);
  ifd.AddLong(tiff_tag::RowsPerStrip, static_cast<uint32_t>(rowsPerStrip));
  ifd.AddLongs(tiff_tag::StripOffsets, offsets);
  ifd.AddLongs(tiff_tag::StripByteCounts, counts);
  // ColorMap holds 16-bit levels with all reds first, then all greens, then all blues; shifting by
  // 8 maps 255 to 65280. It is written for every depth of 8 bits or less, gray included.
  if (BitCount <= 8) {
    const size_t entries = size_t{1} << BitCount;
    std::vector<uint16_t> map(3 * entries);
    for (size_t i = 0; i < entries; ++i) {
      map[i] = static_cast<uint16_t>(ColorTable[i].red << 8);
      map[entries + i] = static_cast<uint16_t>(ColorTable[i].green << 8);
      map[2 * entries + i] = static_cast<uint16_t>(ColorTable[i].blue << 8);
    }
    ifd.AddShorts(tiff_tag::ColorMap, map);
  }
  if (Info && !Info->Exif && !Info->GPS && !Info->Metadata.exif.empty()) {
    // An Exif block without records (a PNG's eXIf): TIFF holds Exif as directories, which the
    // records make.
    TpelImageInfo fromBlock;
    ReadExifBlock(Info->Metadata.exif, fromBlock);
    ifd.AddSubIfds(fromBlock);
  } else if (Info) {
    ifd.AddSubIfds(*Info);
  }
  const std::vector<uint8_t> ifdBytes =
      ifd.SerializeWithSubIfds(static_cast<uint32_t>(ifdOffset), 0, false);
  Buffer.Write(ifdBytes.data(), static_cast<int64_t>(ifdBytes.size()));
  const int64_t end = Buffer.GetPosition();
  // The offset is patched into the header, and the stream is then put back at the end so that it
  // is left just after the file.
  Buffer.Seek(start + 4);
  Buffer.WriteLong(static_cast<uint32_t>(ifdOffset));
  Buffer.Seek(end);
  Buffer.Flush();
  if (Buffer.WriteFailed())
    Error = ecWriteError;
  else
    Error = ecNone;
}

}  // namespace pelmora
