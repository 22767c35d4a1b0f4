// TpelImageInfo: what is known about the file an image came from or goes to (name, size,
// format, date, resolution, descriptive texts, encoder settings, Exif and GPS data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/exif_info.h"
#include "base/image_file_format.h"
#include "base/picture_metadata.h"

namespace pelmora {

class TpelImageInfo {
 public:
  TpelImageInfo() = default;
  TpelImageInfo(const TpelImageInfo& other) { Assign(other); }
  TpelImageInfo& operator=(const TpelImageInfo& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  // Every field back to its default; the Exif and GPS records are dropped.
  void Reset();
  // Copies every field, Modified too, and deep-copies the Exif and GPS records.
  void Assign(const TpelImageInfo& other);
  // Writers take the resolution from a modified record instead of the bitmap header.
  void MarkModified() { Modified = true; }

  // Resolution and position in the current ResolutionUnit (stored per metre). A setter changes
  // the value (and sets Modified) only when it differs from the stored one.
  double GetXResolution() const { return XResolutionPerMetre * UnitFactor(); }
  double GetYResolution() const { return YResolutionPerMetre * UnitFactor(); }
  double GetXPosition() const { return XPositionPerMetre * UnitFactor(); }
  double GetYPosition() const { return YPositionPerMetre * UnitFactor(); }
  void SetXResolution(double value) { SetScaled(XResolutionPerMetre, value); }
  void SetYResolution(double value) { SetScaled(YResolutionPerMetre, value); }
  void SetXPosition(double value) { SetScaled(XPositionPerMetre, value); }
  void SetYPosition(double value) { SetScaled(YPositionPerMetre, value); }
  void SetResolutionUnit(uint8_t unit);
  // Multiplier from per-metre values to the current unit (0 for units without one).
  double UnitFactor() const;

  uint16_t Quality = 100;
  uint8_t Compression = 0;
  std::string Author, Copyright, Description, Title, Source, Make, Model, Software;
  double JfifVersion = 0;
  std::string FileName;
  uint8_t FileFormat = ffBMP;
  uint64_t FileSize = 0;  // bytes; files past 4 GiB are real
  double FileDate = 0;    // seconds since the Unix epoch, local clock of the file system
  uint8_t ResolutionUnit = 6;
  double XResolutionPerMetre = 0, YResolutionPerMetre = 0;
  double XPositionPerMetre = 0, YPositionPerMetre = 0;
  std::string PageName;    // TIFF only
  int32_t PageNumber = 1;  // TIFF only
  uint16_t AspectX = 1, AspectY = 1;
  double SoftwareVersion = 0;  // version of the writing program (Targa extension area)
  bool Modified = false;
  // The images a file of several holds, as its directory describes them (icons), and the index
  // of the one that was read; empty for other files.
  struct StoredImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
  };
  std::vector<StoredImage> StoredImages;
  int ReadImageIndex = 0;
  // The images of an animation (GIF) the file holds; the picture in hand is its first. 1 for a
  // still picture.
  int FrameCount = 1;
  // Exif orientation (1 to 8) of the pixels in hand: a reader sets it from the file, and the
  // image object turns the pixels upright on loading and sets it back to 1.
  uint16_t Orientation = 1;
  // The orientation the file carried; it stays when the pixels are turned upright, so a host
  // can show it (and the stored size: swapped when this orientation swaps the axes and
  // Orientation is already 1).
  uint16_t StoredOrientation = 1;
  // Readers: the file's orientation into both fields; values other than 1 to 8 are ignored.
  void SetFileOrientation(uint32_t value);
  std::unique_ptr<TpelImageExifInfo> Exif;
  std::unique_ptr<TpelImageGPSInfo> GPS;
  // The Exif block, XMP packet and ICC profile as the file held them (empty for files without).
  // A writer that finds an Exif block here writes it (its orientation set to 1) instead of one
  // made from the Exif and GPS records.
  PictureMetadata Metadata;
  // The picture has an alpha channel that is not opaque everywhere (the pixels in hand are
  // flattened over the reader's backdrop).
  bool HasAlpha = false;

 private:
  void SetScaled(double& stored, double value);
};

}  // namespace pelmora
