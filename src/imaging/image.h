// TpelImage: the in-memory image the program passes around. It wraps one Dib (owned or
// borrowed), the encoder settings carried with it, and lazily its information record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error_codes.h"
#include "base/image_file_format.h"
#include "base/image_info.h"
#include "base/pixel_format.h"
#include "platform/dib.h"
#include "platform/stream.h"

namespace pelmora {

class TpelImage {
 public:
  TpelImage() = default;
  ~TpelImage() { Clear(); }
  TpelImage(const TpelImage&) = delete;
  TpelImage& operator=(const TpelImage&) = delete;

  // Drops the pixels (deleting them only when owned) and the info record; no OnChange.
  void Clear();
  bool IsEmpty() const { return dib_ == nullptr; }

  int Width() const { return header_.width; }
  int Height() const { return header_.height; }
  // A different width re-makes a blank DIB.
  void SetWidth(int width);
  // The value is stored; the DIB is re-made blank only when the absolute value changes.
  void SetHeight(int height);
  int BitCount() const { return bitCount_; }
  void SetBitCount(int bitCount);
  int RowStride() const { return rowStride_; }
  PixelFormat GetPixelFormat();
  void SetPixelFormat(PixelFormat format);

  // The bitmap; ownership stays with the image (null when empty).
  Dib* DibHandle() { return dib_; }
  const Dib* DibHandle() const { return dib_; }
  // Clears, then adopts the bitmap (the image owns it). OnChange fires in every case.
  void AttachHandle(std::unique_ptr<Dib> dib);
  // Gives up ownership: the image keeps showing the bitmap but will not delete it. The caller
  // must keep the returned bitmap alive as long as the image refers to it.
  std::unique_ptr<Dib> ReleaseHandle();
  // Clears, then shows a bitmap it does not own (as after ReleaseHandle). The caller keeps the
  // bitmap alive as long as the image refers to it. OnChange fires.
  void ShowUnowned(Dib& dib);
  // Deep copy of another image's pixels, colour table and info record.
  void Assign(const TpelImage& source);

  // Reads a file through the format manager (format by extension, falling back to every reader).
  // Returns the manager's error code; the image is unchanged when no bitmap came back. The
  // file's Exif orientation is applied: the pixels come upright (width and height exchanged for
  // orientations 5 to 8) and the record says Orientation 1, StoredOrientation the file's value.
  ErrorCode LoadFromFile(const std::string& name);
  // Writes by the name's extension through WriteFileSafely: an existing file is replaced only by
  // a complete result, and a write the encoder refuses leaves the file as it was and no stub.
  // Returns the encoder's error code (ecCannotCreate when the result could not be put in place).
  ErrorCode SaveToFile(const std::string& name);
  // As LoadFromFile, orientation included, from a stream.
  ErrorCode LoadFromStream(Stream& stream, ImageFileFormat format);

  TpelImageInfo& ImageInfo();
  bool HasImageInfo() const { return info_ != nullptr; }
  // Whether the load turned the pixels from the file's orientation: the file itself, read by
  // another program that ignores the orientation, is not this picture.
  bool TurnedOnLoading() const { return info_ && info_->StoredOrientation != info_->Orientation; }

  // 0x00BBGGRR of the pixel at column x, row y from the top; 0xFFFFFFFF outside.
  uint32_t PixelColor(int x, int y) const;
  // Row counted from the top, clamped into the image; null when empty.
  uint8_t* ScanLinePtr(int row);
  // Number of distinct colours over the stored rows.
  uint32_t ColorsUsed() const;

  std::function<void()> OnChange;
  bool Modified = false;
  ErrorCode Error = ecNone;
  uint8_t Compression = 0;
  uint16_t Quality = 100;
  uint8_t Interlaced = 0;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  bool CreateDib();
  void AdoptHeader();
  // After a load: the pixels as the record's Orientation says they are meant to be seen. One
  // place for every user of the image (analysis, Compare, batch, the window), so they all
  // measure and show the same picture.
  void TurnUpright();

  std::unique_ptr<Dib> owned_;
  Dib* dib_ = nullptr;
  BitmapInfoHeader header_;
  int bitCount_ = 0;
  int rowStride_ = 0;
  PixelFormat pixelFormat_ = pfUnknown;
  std::unique_ptr<TpelImageInfo> info_;
};

}  // namespace pelmora
