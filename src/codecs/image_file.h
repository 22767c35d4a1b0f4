// TpelImageFile: the base of every codec. It owns the buffered stream, the result DIB of a read,
// the header and colour table being read or written, and the error code of the last operation.
// A codec object lives for one operation; the format manager makes and frees it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error_codes.h"
#include "base/image_info.h"
#include "base/picture_limits.h"
#include "codecs/buffer_stream.h"
#include "platform/dib.h"
#include "platform/stream.h"

namespace pelmora {

// What PhotometricKind tells of the picture being written; 0 to 3 are also the values of TIFF's
// PhotometricInterpretation.
enum PhotometricKindCode : int {
  pkGrayWhiteFirst = 0,  // gray ramp from white (WhiteIsZero)
  pkGrayBlackFirst = 1,  // gray ramp from black (BlackIsZero)
  pkRgb = 2,             // 24 bits
  pkPalette = 3,         // a colour table that is not a gray ramp
  pkRgb32 = 9,
  pkRgb15Or16 = 10,
};

class TpelImageFile {
 public:
  TpelImageFile();
  virtual ~TpelImageFile() = default;
  TpelImageFile(const TpelImageFile&) = delete;
  TpelImageFile& operator=(const TpelImageFile&) = delete;

  // Number of images found in the last file.
  virtual int ImageCount() { return ImageCountValue; }
  // Records the stream start and sets Error to 9 (6 without a stream); a codec calls this, then
  // checks its own signature and clears Error when it matches.
  virtual ErrorCode ReadHeader(Stream* stream);
  // Reads one image at the stream's position into ResultDib; leaves the stream after its data.
  virtual void LoadFromStream(Stream* stream) = 0;
  // Writes SourceDib at the stream's position.
  virtual void SaveToStream(Stream* stream) = 0;
  virtual std::unique_ptr<Dib> LoadFromFile(const std::string& name);
  virtual void SaveToFile(const std::string& name, const Dib* dib);

  std::unique_ptr<Dib> TakeResult() { return std::move(ResultDib); }

  ErrorCode Error = ecNone;
  int SystemError = 0;
  TpelBufferStream Buffer;
  MemoryStream Scratch;
  int ImageCountValue = 1;
  int ImageIndex = 0;
  std::unique_ptr<Dib> ResultDib;  // made by a read
  const Dib* SourceDib = nullptr;  // given to a write, not owned
  BitmapInfoHeader Header;         // header of the image being read or written
  std::array<RgbQuad, 256> ColorTable{};
  uint8_t* Pixels = nullptr;              // ResultDib's bits after CreateDib
  const uint8_t* SourcePixels = nullptr;  // SourceDib's bits after ReadDib
  int RowStride = 0;
  int BitCount = 0;
  int ColorCount = 0;
  TpelImageInfo* Info = nullptr;  // the manager's record, not owned
  uint8_t Compression = 0;
  uint16_t Quality = 100;
  uint8_t Interlaced = 0;
  int64_t StreamStart = 0;
  // A read refuses a declared picture of more pixels (ecPictureTooLarge) before allocating it.
  uint64_t MaxPixels = kDefaultMaxPixels;
  // The declared size of a picture refused for its size or for a file too short to hold it.
  DeclaredSize RefusedSize;
  // Optional progress report (percent done, cancel flag); a cancel gives Error 59.
  std::function<void(int, bool&)> OnProgress;

 protected:
  enum class OpenMode { Read, Create, ReadWrite };
  bool OpenFile(const std::string& name, OpenMode mode, FileStream& file);
  void CloseFile(FileStream& file);
  // The common start of LoadFromStream: drops an earlier result, attaches the stream for reading
  // and checks the header. False (Error set) when the read cannot go on.
  bool BeginRead(Stream* stream);
  // The common start of SaveToStream: attaches the stream for writing; false (Error 6) without one.
  bool BeginWrite(Stream* stream);
  // Makes ResultDib from Header and ColorTable; false (Error 1) when it cannot be made, or
  // ecPictureTooLarge when it is over MaxPixels.
  bool CreateDib();
  // False (Error ecPictureTooLarge, RefusedSize set) when width x height is over MaxPixels.
  // Readers call it before any picture-sized allocation of their own.
  bool WithinPixelLimit(int64_t width, int64_t height);
  // False (Error ecFileTooShortForPicture, RefusedSize set) when the stream holds fewer than
  // `bytes` bytes from the absolute position `from`: the least a width x height picture's data
  // can take. A stream whose size is unknown (reported below what was read) passes.
  bool StreamHolds(int64_t from, uint64_t bytes, int64_t width, int64_t height);
  // StreamHolds from the buffer's current position.
  bool RestHolds(uint64_t bytes, int64_t width, int64_t height) {
    return StreamHolds(Buffer.GetPosition(), bytes, width, height);
  }
  // Takes Header, ColorTable and the pixel pointer from SourceDib; false (Error 22) without one.
  bool ReadDib();
  // 0 gray white-first, 1 gray black-first, 2 RGB, 3 palette, 9 for 32 bits, 10 for 15/16 bits.
  int PhotometricKind() const;
  int FillGrayPalette(int kind);
  void SetColorTable();
  void SwapRedBlue();
  void SeekFromStart(int64_t offset) { Buffer.Seek(StreamStart + offset); }
};

}  // namespace pelmora
