/*
 * TpelImage wraps one Dib, either owned through owned_ or borrowed through ShowUnowned, and keeps
 * copies of its header, bit count, row stride and pixel format. AdoptHeader refreshes these copies
 * every time dib_ changes. Loading goes through the shared file manager: its bitmap is attached,
 * its record copied, resolution converted to per metre, and the pixels turned upright by the Exif
 * orientation. Saving pushes the bitmap's resolution into the record and writes through
 * WriteFileSafely. The setters for width, height and bit count rebuild a blank Dib, and ColorsUsed
 * counts distinct pixel values.
 */
#include "imaging/image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/error_codes.h"
#include "base/exif_orientation.h"
#include "codecs/format_manager.h"
#include "imaging/dib_orientation.h"
#include "platform/safe_write.h"

namespace pelmora {

namespace {

// The Exif IFD's pixel dimensions (PixelXDimension 40962, PixelYDimension 40963) describe the
// stored picture; once it is turned they must follow, or a file written with this Exif data
// would contradict itself.
void ExchangeExifDimensions(TpelImageExifInfo& exif) {
  auto find = [&exif](uint16_t tag) -> TpelExifTag* {
    for (TpelExifTag& t : exif.tags)
      if (t.tag == tag) return &t;
    return nullptr;
  };
  TpelExifTag* x = find(40962);
  TpelExifTag* y = find(40963);
  if (!x || !y) return;
  // The tag numbers stay in place while type, count and value trade places, so each tag now
  // carries what the other held; when either tag is absent nothing changes.
  std::swap(x->type, y->type);
  std::swap(x->count, y->count);
  std::swap(x->value, y->value);
}

}  // namespace

void TpelImage::Clear() {
  owned_.reset();
  // A borrowed bitmap is only forgotten here, never freed.
  dib_ = nullptr;
  info_.reset();
  header_ = BitmapInfoHeader{};
  bitCount_ = 0;
  rowStride_ = 0;
  pixelFormat_ = pfUnknown;
}

bool TpelImage::CreateDib() {
  // Any zero in width, height or bit count leaves the current pixels untouched; otherwise the old
  // contents are replaced by a fresh, blank bitmap.
  if (header_.width == 0 || header_.height == 0 || header_.bitCount == 0) return false;
  std::unique_ptr<Dib> dib = Dib::Create(header_);
  if (!dib) {
    Error = ecSystem;
    return false;
  }
  owned_ = std::move(dib);
  dib_ = owned_.get();
  // The requested height keeps its sign in header_, while every other field comes from the bitmap
  // Dib::Create actually made.
  const int32_t height = header_.height;
  header_ = dib_->header;
  header_.height = height;
  bitCount_ = header_.bitCount;
  rowStride_ = dib_->RowStride();
  pixelFormat_ = pfUnknown;
  return true;
}

void TpelImage::SetWidth(int width) {
  if (width == header_.width) return;
  header_.width = width;
  if (CreateDib()) Changed();
}

void TpelImage::SetHeight(int height) {
  // Only a change in magnitude rebuilds the pixels: 100 to -100 records the new sign and keeps the
  // bitmap.
  const bool sizeChanged = std::abs(height) != std::abs(header_.height);
  header_.height = height;
  if (sizeChanged && CreateDib()) Changed();
}

void TpelImage::SetBitCount(int bitCount) {
  header_.bitCount = static_cast<uint16_t>(bitCount);
  // When no bitmap can be made, for example at width 0, the requested depth is still kept, so
  // GetPixelFormat reports it.
  if (!CreateDib())
    bitCount_ = bitCount;
  else
    Changed();
  pixelFormat_ = pfUnknown;
}

PixelFormat TpelImage::GetPixelFormat() {
  // The result is cached until a setter or AdoptHeader resets it; an unsupported bit count stays
  // pfUnknown and is recomputed on each call.
  if (pixelFormat_ != pfUnknown) return pixelFormat_;
  // A 4- or 8-bit image counts as grey only if every one of its 16 or 256 table entries has equal
  // red, green and blue.
  auto colourful = [&](int entries) {
    if (!dib_) return false;
    for (int i = 0; i < entries; ++i) {
      const RgbQuad& c = dib_->colors[i];
      if (c.red != c.green || c.red != c.blue) return true;
    }
    return false;
  };
  switch (bitCount_) {
    case 1: pixelFormat_ = pfBW; break;
    case 4: pixelFormat_ = colourful(16) ? pfPal4 : pfGray4; break;
    case 8: pixelFormat_ = colourful(256) ? pfPal8 : pfGray8; break;
    case 15: pixelFormat_ = pfRGB15; break;
    case 16: pixelFormat_ = pfRGB16; break;
    case 24: pixelFormat_ = pfRGB24; break;
    case 32: pixelFormat_ = pfRGBA32; break;
    default: break;
  }
  return pixelFormat_;
}

void TpelImage::SetPixelFormat(PixelFormat format) {
  switch (format) {
    case pfBW: SetBitCount(1); break;
    case pfGray4:
    case pfPal4: SetBitCount(4); break;
    case pfGray8:
    case pfPal8: SetBitCount(8); break;
    case pfRGB15:
    // Both 15- and 16-bit formats ask for 16 bits per pixel; pfUnknown changes nothing.
    case pfRGB16: SetBitCount(16); break;
    case pfRGB24: SetBitCount(24); break;
    case pfRGBA32: SetBitCount(32); break;
    default: break;
  }
}

void TpelImage::AdoptHeader() {
  header_ = dib_->header;
  header_.compression = 0;
  // For a one-plane, 24-bit header this gives 1 × 24 = 24; compression is cleared because the held
  // pixels are plain rows.
  bitCount_ = header_.planes * header_.bitCount;
  rowStride_ = dib_->RowStride();
  pixelFormat_ = pfUnknown;
}

void TpelImage::AttachHandle(std::unique_ptr<Dib> dib) {
  // Clear also drops the record, so an attached bitmap starts without one; a null bitmap leaves
  // the image empty but still signals Changed.
  Clear();
  if (dib) {
    owned_ = std::move(dib);
    dib_ = owned_.get();
    AdoptHeader();
  }
  Changed();
}

std::unique_ptr<Dib> TpelImage::ReleaseHandle() { return std::move(owned_); }

void TpelImage::ShowUnowned(Dib& dib) {
  Clear();
  // The caller keeps ownership, so the bitmap must outlive its use here and any later Clear.
  dib_ = &dib;
  AdoptHeader();
  Changed();
}

void TpelImage::Assign(const TpelImage& source) {
  if (&source == this) return;
  Clear();
  if (source.dib_) {
    // A deep copy: when cloning fails, Error is set and the image is left without pixels.
    owned_ = source.dib_->Clone();
    dib_ = owned_.get();
    if (dib_)
      AdoptHeader();
    else
      Error = ecSystem;
  }
  if (source.info_) {
    info_ = std::make_unique<TpelImageInfo>(*source.info_);
    // A record handed to an image counts as changed from its file's.
    info_->MarkModified();
  }
  Compression = source.Compression;
  Quality = source.Quality;
  Interlaced = source.Interlaced;
  Changed();
}

ErrorCode TpelImage::LoadFromFile(const std::string& name) {
  TpelImageFileMgr& manager = ImageFileManager();
  std::unique_ptr<Dib> dib = manager.LoadFromFile(name, ffByExtension);
  // On failure the image keeps whatever it held before.
  if (!dib) return manager.LastError();
  // Listeners are detached while the bitmap, record and orientation change, so they get one
  // Changed at the end, after the turn.
  auto onChange = std::move(OnChange);
  OnChange = nullptr;
  AttachHandle(std::move(dib));
  ImageInfo() = manager.ImageInfo();
  ImageInfo().MarkModified();
  Compression = manager.Compression;
  Quality = manager.Quality();
  Interlaced = manager.Interlaced;
  // Only the manager's record is switched to unit 6; the copy made above keeps the file's own
  // unit. The per-metre values are rounded into both the bitmap header and header_, before
  // TurnUpright swaps them for turned images.
  TpelImageInfo& managerInfo = manager.ImageInfo();
  managerInfo.SetResolutionUnit(6);
  dib_->header.xPelsPerMeter =
      static_cast<int32_t>(std::nearbyint(managerInfo.XResolutionPerMetre));
  dib_->header.yPelsPerMeter =
      static_cast<int32_t>(std::nearbyint(managerInfo.YResolutionPerMetre));
  header_.xPelsPerMeter = dib_->header.xPelsPerMeter;
  header_.yPelsPerMeter = dib_->header.yPelsPerMeter;
  TurnUpright();
  OnChange = std::move(onChange);
  Changed();
  return manager.LastError();
}

ErrorCode TpelImage::SaveToFile(const std::string& name) {
  TpelImageFileMgr& manager = ImageFileManager();
  // The settings are handed to the manager before deciding whether anything is written.
  if (info_ && dib_) {
    info_->SetResolutionUnit(6);
    info_->SetXResolution(dib_->header.xPelsPerMeter);
    info_->SetYResolution(dib_->header.yPelsPerMeter);
    manager.ImageInfo() = *info_;
    // The writer takes the resolution from the record, set just above from the bitmap.
    manager.ImageInfo().MarkModified();
  }
  manager.Compression = Compression;
  manager.SetQuality(Quality);
  manager.Interlaced = Interlaced;
  // Nothing to write (no pixels, or no codec for the name): the manager does nothing either.
  if (!dib_ || !IsFormatCode(TpelImageFileMgr::FormatFromExtension(name)))
    return manager.LastError();
  // The encoder writes under the same name in a scratch folder; an existing file is replaced
  // only by a complete result, and a refused or failed write leaves no stub.
  ErrorCode error = ecNone;
  const bool written = WriteFileSafely(name, [&](const std::string& scratch) {
    manager.SaveToFile(scratch, ffByExtension, dib_);
    error = manager.LastError();
    return error == ecNone;
  });
  // The encoder reported no error, yet the file was not put in place, so this is reported as a
  // failure to create it.
  if (error == ecNone && !written) error = ecCannotCreate;
  // The record takes the new name, format, compression and quality only after a successful write.
  if (error == ecNone && info_) {
    info_->FileFormat = TpelImageFileMgr::FormatFromExtension(name);
    info_->FileName = name;
    info_->Compression = Compression;
    info_->Quality = Quality;
  }
  return error;
}

ErrorCode TpelImage::LoadFromStream(Stream& stream, ImageFileFormat format) {
  TpelImageFileMgr& manager = ImageFileManager();
  std::unique_ptr<Dib> dib = manager.LoadFromStream(&stream, format);
  if (dib) {
    auto onChange = std::move(OnChange);
    OnChange = nullptr;
    AttachHandle(std::move(dib));
    ImageInfo() = manager.ImageInfo();
    ImageInfo().MarkModified();
    Compression = manager.Compression;
    Quality = manager.Quality();
    Interlaced = manager.Interlaced;
    TurnUpright();
    OnChange = std::move(onChange);
    Changed();
  }
  // Unlike a file load, the resolution unit is left as the stream gave it, and Modified is cleared
  // whether or not anything was read.
  Modified = false;
  return manager.LastError();
}

void TpelImage::TurnUpright() {
  if (!dib_ || !info_ || info_->Orientation == kOrientationUpright) return;
  const uint16_t orientation = info_->Orientation;
  std::unique_ptr<Dib> upright = UprightCopy(*dib_, orientation);
  // Without memory for the copy the picture stays as stored, and its record says so.
  if (!upright) return;
  owned_ = std::move(upright);
  dib_ = owned_.get();
  AdoptHeader();
  // Resetting the orientation makes a second call do nothing, and a file saved later is not turned
  // again by its reader.
  info_->Orientation = kOrientationUpright;
  // Orientations 5 to 8 exchange the axes, so resolution, aspect and the Exif pixel dimensions
  // follow the width and height.
  if (OrientationSwapsAxes(orientation)) {
    std::swap(info_->XResolutionPerMetre, info_->YResolutionPerMetre);
    std::swap(info_->AspectX, info_->AspectY);
    if (info_->Exif) ExchangeExifDimensions(*info_->Exif);
  }
}

TpelImageInfo& TpelImage::ImageInfo() {
  if (!info_) {
    // The record is created on first access, in per-metre units taken from the current header.
    info_ = std::make_unique<TpelImageInfo>();
    info_->ResolutionUnit = 6;
    info_->XResolutionPerMetre = header_.xPelsPerMeter;
    info_->YResolutionPerMetre = header_.yPelsPerMeter;
  }
  return *info_;
}

uint32_t TpelImage::PixelColor(int x, int y) const {
  if (!dib_) return 0xFFFFFFFFu;
  return dib_->PixelColor(x, y);
}

uint8_t* TpelImage::ScanLinePtr(int row) {
  if (!dib_) return nullptr;
  const int height = dib_->Height();
  // Out-of-range rows are clamped: with height 100, row -5 gives row 0 and row 250 gives row 99.
  row = std::clamp(row, 0, height - 1);
  return dib_->RowFromTop(row);
}

uint32_t TpelImage::ColorsUsed() const {
  // With a negative height, or without pixels, the count is 0.
  if (!dib_ || header_.height < 0) return 0;
  const Dib& dib = *dib_;
  const int width = dib.Width();
  const int height = dib.Height();
  const int bits = dib.BitCount();
  if (bits <= 8) {
    std::array<bool, 256> seen{};
    for (int r = 0; r < height; ++r) {
      const uint8_t* row = dib.StoredRow(r);
      for (int x = 0; x < width; ++x) {
        unsigned index = 0;
        if (bits == 1)
          index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        else if (bits == 4)
          index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        else if (bits == 8)
          index = row[x];
        else
          return 0;
        seen[index] = true;
      }
    }
    // Indices are counted rather than colours, so two table entries holding the same colour count
    // twice; for 4 bits only the first 16 flags can be set.
    return static_cast<uint32_t>(std::count(seen.begin(), seen.begin() + (1 << bits), true));
  }
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return 0;
  // One bit per possible colour: 2 MB, one memory access a pixel, one popcount pass at the end.
  std::vector<uint64_t> seen;
  try {
    // 2^18 words of 64 bits give 2^24 flags, one for each 24-bit value; if memory runs out, the
    // result is 0.
    seen.assign(size_t{1} << 18, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  uint64_t* bitSet = seen.data();
  auto mark = [bitSet](uint32_t colour) { bitSet[colour >> 6] |= uint64_t{1} << (colour & 63); };
  for (int r = 0; r < height; ++r) {
    const uint8_t* p = dib.StoredRow(r);
    if (bits == 15 || bits == 16) {
      for (int x = 0; x < width; ++x, p += 2) {
        // Five bits a channel: the 15 low bits are the colour (bit 15 is not part of it).
        mark((p[0] | (p[1] << 8)) & 0x7FFFu);
      }
    } else {
      const int step = bits / 8;
      for (int x = 0; x < width; ++x, p += step)
        mark((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
    }
  }
  uint32_t total = 0;
  for (const uint64_t word : seen) total += static_cast<uint32_t>(std::popcount(word));
  return total;
}

}  // namespace pelmora
