/*
 * Converts the per-metre resolution and position fields to and from the current ResolutionUnit via
 * UnitFactor, and sets Modified only on real changes. Assign copies every field and deep-copies
 * Exif and GPS, and Reset reuses it with a default-built record.
 */
#include "base/image_info.h"

#include "base/exif_orientation.h"

namespace pelmora {

void TpelImageInfo::Reset() {
  // Defaults live only in the member initializers of a fresh object.
  TpelImageInfo fresh;
  Assign(fresh);
}

void TpelImageInfo::Assign(const TpelImageInfo& o) {
  Quality = o.Quality;
  Compression = o.Compression;
  Author = o.Author;
  Copyright = o.Copyright;
  Description = o.Description;
  Title = o.Title;
  Source = o.Source;
  Make = o.Make;
  Model = o.Model;
  Software = o.Software;
  JfifVersion = o.JfifVersion;
  FileName = o.FileName;
  FileFormat = o.FileFormat;
  FileSize = o.FileSize;
  FileDate = o.FileDate;
  ResolutionUnit = o.ResolutionUnit;
  XResolutionPerMetre = o.XResolutionPerMetre;
  YResolutionPerMetre = o.YResolutionPerMetre;
  XPositionPerMetre = o.XPositionPerMetre;
  YPositionPerMetre = o.YPositionPerMetre;
  PageName = o.PageName;
  PageNumber = o.PageNumber;
  AspectX = o.AspectX;
  AspectY = o.AspectY;
  SoftwareVersion = o.SoftwareVersion;
  StoredImages = o.StoredImages;
  ReadImageIndex = o.ReadImageIndex;
  FrameCount = o.FrameCount;
  Orientation = o.Orientation;
  StoredOrientation = o.StoredOrientation;
  // The records are owned through unique_ptr, so each copy gets its own, and a null source leaves
  // null.
  Exif = o.Exif ? std::make_unique<TpelImageExifInfo>(*o.Exif) : nullptr;
  GPS = o.GPS ? std::make_unique<TpelImageGPSInfo>(*o.GPS) : nullptr;
  Metadata = o.Metadata;
  HasAlpha = o.HasAlpha;
  Modified = o.Modified;
}

void TpelImageInfo::SetFileOrientation(uint32_t value) {
  if (!IsExifOrientation(value)) return;
  Orientation = static_cast<uint16_t>(value);
  StoredOrientation = static_cast<uint16_t>(value);
}

double TpelImageInfo::UnitFactor() const {
  switch (ResolutionUnit) {
    // Example: 3780 per metre with unit 0 reads 3780 * 0.0254 = 96.012.
    case 0: return 0.0254;
    case 1: return 0.01;
    case 2: return 0.0254 * 6;
    case 3: return 0.0254 * 72;
    case 4: return 0.0254 * 1440;
    case 6: return 1;
    default: return 0;
  }
}

void TpelImageInfo::SetResolutionUnit(uint8_t unit) {
  // Only the unit changes: stored per-metre values are not rescaled, so the getters read them in
  // the new unit.
  if (unit != ResolutionUnit) Modified = true;
  ResolutionUnit = unit;
}

void TpelImageInfo::SetScaled(double& stored, double value) {
  const double factor = UnitFactor();
  // Units with factor 0 leave the stored value as it was.
  if (factor == 0) return;
  const double perMetre = value / factor;
  if (perMetre != stored) {
    stored = perMetre;
    Modified = true;
  }
}

}  // namespace pelmora
