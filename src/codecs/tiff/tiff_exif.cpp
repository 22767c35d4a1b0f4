/*
 * Moves descriptive TIFF text tags and the Exif, Interoperability and GPS sub-directories between
 * a directory and a TpelImageInfo record. On reading, ReadInfoTags copies text through kTextTags,
 * and ReadSubIfds follows the pointer tags, keeping raw copies of allowed entries. On writing,
 * AddSubIfds rebuilds the sub-directories and adds placeholder pointers. SerializeWithSubIfds then
 * places the sub-directories after the main one and fills in their offsets, so AddSubIfds must run
 * first.
 */
#include "codecs/tiff/tiff_exif.h"

#include <algorithm>

#include "codecs/tiff/tiff_date_time.h"

namespace pelmora {

namespace {

// Links a tag to the TpelImageInfo string it fills, so reading and writing share one list.
struct TextTag {
  uint16_t tag;
  std::string TpelImageInfo::*field;
};

constexpr TextTag kTextTags[] = {
    {tiff_tag::DocumentName, &TpelImageInfo::Title},
    {tiff_tag::ImageDescription, &TpelImageInfo::Description},
    {tiff_tag::Make, &TpelImageInfo::Make},
    {tiff_tag::Model, &TpelImageInfo::Model},
    {tiff_tag::PageName, &TpelImageInfo::PageName},
    {tiff_tag::Software, &TpelImageInfo::Software},
    {tiff_tag::Artist, &TpelImageInfo::Author},
    {tiff_tag::HostComputer, &TpelImageInfo::Source},
    {tiff_tag::Copyright, &TpelImageInfo::Copyright},
};

std::vector<TpelExifTag> KeptTags(const TpelTAGMgr& ifd, bool (*keep)(uint16_t)) {
  std::vector<TpelExifTag> tags;
  for (const TpelTIFFTAG& t : ifd.Tags) {
    if (!t.Loaded || !keep(t.Tag)) continue;
    tags.push_back(TpelExifTag{t.Tag, t.Type, t.Count, t.Data});
  }
  return tags;
}

// The Interoperability pointer is left out; AddSubIfds adds its own when interop tags exist.
bool KeepAll(uint16_t tag) { return tag != tiff_tag::InteroperabilityIfd; }

std::unique_ptr<TpelTAGMgr> IfdOf(const std::vector<TpelExifTag>& tags) {
  auto ifd = std::make_unique<TpelTAGMgr>();
  for (const TpelExifTag& t : tags) {
    // A value whose size does not match its type and count would make a broken entry.
    const int size = TiffTypeSize(t.type);
    if (size == 0 || t.value.size() != static_cast<size_t>(size) * t.count) continue;
    ifd->Add(t.tag, t.type, t.count, t.value);
  }
  return ifd;
}

// Rounds up to even: 109 becomes 110 and 110 stays, so the first sub-directory starts on a word
// boundary.
uint32_t Even(uint32_t value) { return (value + 1) & ~1u; }

}  // namespace

// Tags outside these cases and ranges are dropped when an Exif directory is read.
bool TpelExifImage::IsKeptExifTag(uint16_t tag) {
  switch (tag) {
    case 33434:
    case 33437:
    case 34850:
    case 34852:
    case 34855:
    case 34856:
    case 36864:
    case 36867:
    case 36868:
    case 37121:
    case 37122:
    case 37396:
    case 37500:
    case 37510:
    case 40960:
    case 40961:
    case 40962:
    case 40963:
    case 41483:
    case 41484:
    case 41492:
    case 41493:
    case 41495:
    case 41729:
    case 41730:
    case 42016: return true;
    default:
      return (tag >= 37377 && tag <= 37386) || (tag >= 37520 && tag <= 37522) ||
             (tag >= 41486 && tag <= 41488) || (tag >= 41985 && tag <= 41996);
  }
}

void TpelExifImage::ReadInfoTags(TpelImageInfo& info) const {
  for (const TextTag& t : kTextTags) {
    const TpelTIFFTAG* tag = Find(t.tag);
    // A tag of another type leaves the field as it was.
    if (tag && tag->Type == ttAscii) info.*t.field = tag->Text();
  }
  const TpelTIFFTAG* page = Find(tiff_tag::PageNumber);
  if (page && page->Count >= 1) info.PageNumber = static_cast<int32_t>(page->Integer(0, 0));
  // Text that does not parse leaves FileDate unchanged.
  if (const std::optional<double> date = ParseTiffDateTime(Text(tiff_tag::DateTime)))
    info.FileDate = *date;
}

void TpelExifImage::ReadOrientation(TpelImageInfo& info) const {
  info.SetFileOrientation(Integer(tiff_tag::Orientation, 0));
}

void TpelExifImage::ReadSubIfds(TpelBufferStream& buffer, int64_t base, TpelImageInfo& info) {
  const TpelTIFFTAG* exifPointer = Find(tiff_tag::ExifIfd);
  // A pointer is followed only when it holds exactly one value. A directory that fails to read
  // leaves info.Exif or info.GPS unset.
  if (exifPointer && exifPointer->Count == 1) {
    TpelTAGMgr exif;
    if (exif.ReadIfd(buffer, base, exifPointer->Integer(0, 0))) {
      auto record = std::make_unique<TpelImageExifInfo>();
      record->tags = KeptTags(exif, &TpelExifImage::IsKeptExifTag);
      const TpelTIFFTAG* interopPointer = exif.Find(tiff_tag::InteroperabilityIfd);
      TpelTAGMgr interop;
      if (interopPointer && interopPointer->Count == 1 &&
          interop.ReadIfd(buffer, base, interopPointer->Integer(0, 0))) {
        record->interop = KeptTags(interop, &KeepAll);
        // Extent becomes the largest of its own value and each sub-directory's Extent.
        Extent = std::max(Extent, interop.Extent);
      }
      info.Exif = std::move(record);
      Extent = std::max(Extent, exif.Extent);
    }
  }
  const TpelTIFFTAG* gpsPointer = Find(tiff_tag::GpsIfd);
  if (gpsPointer && gpsPointer->Count == 1) {
    TpelTAGMgr gps;
    if (gps.ReadIfd(buffer, base, gpsPointer->Integer(0, 0))) {
      auto record = std::make_unique<TpelImageGPSInfo>();
      record->tags = KeptTags(gps, &TpelExifImage::IsKeptGpsTag);
      info.GPS = std::move(record);
      Extent = std::max(Extent, gps.Extent);
    }
  }
}

void TpelExifImage::AddInfoTags(const TpelImageInfo& info) {
  for (const TextTag& t : kTextTags)
    if (!(info.*t.field).empty()) AddText(t.tag, info.*t.field);
  // A FileDate of 0 counts as no date. A time that cannot be formatted adds no tag.
  if (info.FileDate != 0) {
    const std::string date = FormatTiffDateTime(info.FileDate);
    if (!date.empty()) AddText(tiff_tag::DateTime, date);
  }
}

void TpelExifImage::AddSubIfds(const TpelImageInfo& info) {
  // Clearing everything first means a repeated call keeps nothing from the previous one.
  exif_.reset();
  interop_.reset();
  gps_.reset();
  Remove(tiff_tag::ExifIfd);
  Remove(tiff_tag::GpsIfd);
  if (info.Exif) {
    exif_ = IfdOf(info.Exif->tags);
    exif_->Remove(tiff_tag::InteroperabilityIfd);
    if (!info.Exif->interop.empty()) {
      interop_ = IfdOf(info.Exif->interop);
      // Pointers go in with offset 0 so ByteSize counts their entries. SerializeWithSubIfds
      // supplies the real offsets.
      exif_->AddLong(tiff_tag::InteroperabilityIfd, 0);
    }
    AddLong(tiff_tag::ExifIfd, 0);
  }
  if (info.GPS) {
    gps_ = IfdOf(info.GPS->tags);
    AddLong(tiff_tag::GpsIfd, 0);
  }
}

std::vector<uint8_t> TpelExifImage::SerializeWithSubIfds(uint32_t offset, uint32_t nextIfd,
                                                         bool bigEndian) {
  // Exif, Interoperability and GPS follow one after another, and only the first start is rounded
  // to even. With offset 8, a main ByteSize of 101 and an Exif ByteSize of 70, Exif starts at 110
  // and Interoperability at 180. Sizes are taken before the real offsets are set, so they rely on
  // the placeholder entries.
  uint32_t at = Even(offset + ByteSize());
  uint32_t exifAt = 0, interopAt = 0, gpsAt = 0;
  if (exif_) {
    exifAt = at;
    at += exif_->ByteSize();
    if (interop_) {
      interopAt = at;
      at += interop_->ByteSize();
      exif_->AddLong(tiff_tag::InteroperabilityIfd, interopAt);
    }
    AddLong(tiff_tag::ExifIfd, exifAt);
  }
  if (gps_) {
    gpsAt = at;
    AddLong(tiff_tag::GpsIfd, gpsAt);
  }
  std::vector<uint8_t> out = Serialize(offset, nextIfd, bigEndian);
  auto append = [&](const TpelTAGMgr& ifd, uint32_t ifdAt) {
    // Each sub-directory is serialized for its own file position, with next-directory 0.
    const std::vector<uint8_t> bytes = ifd.Serialize(ifdAt, 0, bigEndian);
    // out holds bytes from offset onward, so resizing to ifdAt - offset pads with zeros up to the
    // sub-directory's start. In the example above, the 101 bytes of the main directory grow to
    // 102.
    out.resize(ifdAt - offset);
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  if (exif_) append(*exif_, exifAt);
  if (interop_) append(*interop_, interopAt);
  if (gps_) append(*gps_, gpsAt);
  return out;
}

}  // namespace pelmora
