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

#include "base/image_file_format.h"
#include "base/image_info.h"
#include "base/picture_limits.h"
#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"
#include "platform/dib.h"
#include "platform/stream.h"

namespace pelmora {

class JpegForwardPlan;
struct JpegWrittenBlocks;

// What a codec may take from the manager when it is made.
struct CodecOptions {
  uint8_t subsamplingMode = 1;  // JPEG
  uint8_t tiffOption = 1;       // TIFF and CRI
  // JPEG writes: the transform of the picture being written, when it was made once.
  std::shared_ptr<const JpegForwardPlan> jpegForwardPlan;
  // JPEG writes fill it, JPEG reads of the bytes written take their blocks from it.
  std::shared_ptr<JpegWrittenBlocks> jpegWrittenBlocks;
  // Reads refuse a declared picture of more pixels.
  uint64_t maxPixels = kDefaultMaxPixels;
  // Library encoders: how hard they work for a smaller file.
  EncoderEffort effort;
};

// The codec class for a format code, or null for codes without one.
std::unique_ptr<TpelImageFile> MakeCodec(ImageFileFormat format, const CodecOptions& options);

// The manager's state between operations: what a read leaves behind and a write uses. The
// members are listed once more, with their part bits and the manager's members they are taken
// from, in the one table of format_manager_state.cpp; taking, giving, merging and comparing a
// state goes through that table (a copy of a state is the plain copy of every member).
struct FormatManagerState {
  uint8_t compression = 0;
  uint16_t quality = 100;
  uint8_t interlaced = 0;
  ErrorCode lastError = ecNone;
  TpelImageInfo info;
  bool multiImage = false;
  int imageIndex = 0;

  // Parts, one bit per member, for TpelImageFileMgr::WrittenParts.
  static constexpr uint32_t kCompression = 1, kQuality = 2, kInterlaced = 4, kLastError = 8,
                            kInfo = 16, kMultiImage = 32, kImageIndex = 64;
};

class TpelImageFileMgr {
 public:
  TpelImageFileMgr();

  // A new DIB the caller owns, or null; LastError tells why. A reader that failed part-way may
  // return its partial image together with a non-zero LastError.
  std::unique_ptr<Dib> LoadFromFile(const std::string& name,
                                    ImageFileFormat format = ffByExtension);
  // Reads at the stream's position; ffByExtension tries every reader from the same position.
  std::unique_ptr<Dib> LoadFromStream(Stream* stream, ImageFileFormat format);
  // Nothing happens without a DIB or when the extension has no codec.
  void SaveToFile(const std::string& name, ImageFileFormat format, const Dib* dib);
  void SaveToStream(Stream* stream, ImageFileFormat format, const Dib* dib);

  static ImageFileFormat FormatFromExtension(std::string_view name);
  bool IsSupported(ImageFileFormat format) const {
    return format < 32 && (SupportedFormats >> format) & 1;
  }

  uint16_t Quality() const { return quality_; }
  // 0 becomes 1, values above 100 become 100.
  void SetQuality(int quality);
  uint8_t Compression = 0;
  uint8_t Interlaced = 0;
  ErrorCode LastError() const { return lastError_; }
  TpelImageInfo& ImageInfo() {
    written_ |= FormatManagerState::kInfo;
    return imageInfo_;
  }

  uint32_t SupportedFormats;
  int ImageIndex = 0;
  bool MultiImage = false;
  uint8_t TiffOption = 1;
  uint8_t SubsamplingMode = 1;
  // Reads refuse a picture whose header declares more pixels (ecPictureTooLarge), before any
  // picture-sized allocation.
  uint64_t MaxPixels = kDefaultMaxPixels;
  // The library encoders' effort (WebP method, AVIF speed, JPEG XL effort) of a write.
  EncoderEffort Effort;
  // The declared size of the picture the last read refused with ecPictureTooLarge or
  // ecFileTooShortForPicture; zero after any other outcome.
  DeclaredSize RefusedSize() const { return refusedSize_; }
  // Handed to the JPEG writer, which uses it only for the DIB it was made from and writes the
  // same bytes with it as without it: a setting of speed, not part of the state. Whoever sets it
  // keeps that DIB's pixels unchanged until it is reset.
  std::shared_ptr<const JpegForwardPlan> JpegPlan;
  // Also a setting of speed, for a JPEG written to a stream and read back at once: the write
  // fills the record, and the read of those bytes takes the coefficients from it instead of
  // decoding them (codecs/jpeg/jpeg_written_blocks.h); the pixels, the state and the errors are
  // those of reading the bytes. Whoever sets it reads back only the bytes just written, unchanged.
  std::shared_ptr<JpegWrittenBlocks> JpegBlocks;

  // What the operations left behind, taken from one manager and given to another, so that work
  // done on another thread starts from the state the serial order would have given it.
  FormatManagerState State() const;
  // Takes a state over and forgets which parts were written.
  void SetState(const FormatManagerState& state);
  // The parts of the state (FormatManagerState::k... bits) that the operations, SetQuality and
  // ImageInfo() wrote since the last SetState.
  uint32_t WrittenParts() const { return written_; }

 private:
  std::unique_ptr<TpelImageFile> Make(ImageFileFormat format);
  // Runs one codec call, turning anything thrown into an error code.
  template <typename Fn>
  void Guarded(TpelImageFile& codec, Fn&& fn);
  // Keeps the declared size of a read the codec refused for the picture's size.
  void NoteRefusal(const TpelImageFile& codec);

  // Pairs the state's members with the manager's (format_manager_state.cpp).
  friend struct FormatManagerParts;

  std::recursive_mutex lock_;
  ErrorCode lastError_ = ecNone;
  uint16_t quality_ = 100;
  TpelImageInfo imageInfo_;
  uint32_t written_ = 0;
  DeclaredSize refusedSize_;
};

// The one manager of the program, or the manager a ThreadFormatManager gave this thread.
// The settings of a manager that no operation changes (which formats are on, the TIFF and
// subsampling options, the pixel limit of a read), taken from the program's manager so that a
// worker's own manager reads and writes as the program's would.
struct FormatManagerSettings {
  uint32_t supportedFormats = 0;
  uint8_t tiffOption = 1;
  uint8_t subsamplingMode = 1;
  uint64_t maxPixels = kDefaultMaxPixels;
  EncoderEffort effort;
  static FormatManagerSettings Of(const TpelImageFileMgr& manager) {
    return {manager.SupportedFormats, manager.TiffOption, manager.SubsamplingMode,
            manager.MaxPixels, manager.Effort};
  }
  void ApplyTo(TpelImageFileMgr& manager) const {
    manager.SupportedFormats = supportedFormats;
    manager.TiffOption = tiffOption;
    manager.SubsamplingMode = subsamplingMode;
    manager.MaxPixels = maxPixels;
    manager.Effort = effort;
  }
};

TpelImageFileMgr& ImageFileManager();

// While it lives, ImageFileManager() on the constructing thread is `manager`: a worker runs
// codecs with its own encoder settings and information record, never another thread's.
class ThreadFormatManager {
 public:
  explicit ThreadFormatManager(TpelImageFileMgr& manager);
  ~ThreadFormatManager();
  ThreadFormatManager(const ThreadFormatManager&) = delete;
  ThreadFormatManager& operator=(const ThreadFormatManager&) = delete;

 private:
  TpelImageFileMgr* previous_;
};

// Equal in everything a codec can take from the manager: all of the state except the last
// error and the information record's FileSize, which codecs only ever write.
bool SameCodecInputs(const FormatManagerState& a, const FormatManagerState& b);
// `before` with the parts in `written` taken from `after`: the state an operation sequence that
// wrote those parts (and gave them those values) leaves when it starts from `before`.
FormatManagerState MergeWrittenParts(const FormatManagerState& before,
                                     const FormatManagerState& after, uint32_t written);
// Every field of the two records equal (Exif and GPS records compared by content).
bool SameImageInfo(const TpelImageInfo& a, const TpelImageInfo& b);

}  // namespace pelmora
