// TpelImageFileMgr: every image read or written goes through here. It maps extensions to format
// codes, makes a fresh codec per operation, falls back to trying every reader, and keeps the
// encoder settings and the information record between operations (a read overwrites them, a
// write uses them as they stand).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "codecs/image_file.h"
#include "base/image_file_format.h"
#include "base/image_info.h"
#include "platform/dib.h"
#include "platform/stream.h"

namespace pelmora {

// What a codec may take from the manager when it is made.
struct CodecOptions {
  uint8_t subsamplingMode = 1;  // JPEG
  uint8_t tiffOption = 1;       // TIFF and CRI
};

// The codec class for a format code, or null for codes without one.
std::unique_ptr<TpelImageFile> MakeCodec(ImageFileFormat format, const CodecOptions& options);

class TpelImageFileMgr {
 public:
  TpelImageFileMgr();

  // A new DIB the caller owns, or null; LastError tells why. A reader that failed part-way may
  // return its partial image together with a non-zero LastError.
  std::unique_ptr<Dib> LoadFromFile(const std::string& name, ImageFileFormat format = ffByExtension);
  // Reads at the stream's position; ffByExtension tries every reader from the same position.
  std::unique_ptr<Dib> LoadFromStream(Stream* stream, ImageFileFormat format);
  // Nothing happens without a DIB or when the extension has no codec.
  void SaveToFile(const std::string& name, ImageFileFormat format, const Dib* dib);
  void SaveToStream(Stream* stream, ImageFileFormat format, const Dib* dib);

  static ImageFileFormat FormatFromExtension(std::string_view name);
  bool IsSupported(ImageFileFormat format) const { return format < 32 && (SupportedFormats >> format) & 1; }

  uint16_t Quality() const { return quality_; }
  // 0 becomes 1, values above 100 become 100.
  void SetQuality(int quality);
  uint8_t Compression = 0;
  uint8_t Interlaced = 0;
  ErrorCode LastError() const { return lastError_; }
  TpelImageInfo& ImageInfo() { return imageInfo_; }

  uint32_t SupportedFormats;
  int ImageIndex = 0;
  bool MultiImage = false;
  uint8_t TiffOption = 1;
  uint8_t SubsamplingMode = 1;

 private:
  std::unique_ptr<TpelImageFile> Make(ImageFileFormat format);
  // Runs one codec call, turning anything thrown into an error code.
  template <typename Fn>
  void Guarded(TpelImageFile& codec, Fn&& fn);

  std::recursive_mutex lock_;
  ErrorCode lastError_ = ecNone;
  uint16_t quality_ = 100;
  TpelImageInfo imageInfo_;
};

// The one manager of the program.
TpelImageFileMgr& ImageFileManager();

}  // namespace pelmora
