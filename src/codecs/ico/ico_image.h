// TpelICONImage: Windows icon files (ico). Of several images the largest is read, and of equally
// large ones the one with the most colours (the first of equals), as a plain DIB (its
// transparency mask is not used); an image stored as PNG data is read by the PNG codec. The
// information record lists every directory entry.
// Icons are not written: a write is refused with an error and creates no file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/image_file.h"

namespace pelmora {

class TpelICONImage : public TpelImageFile {
 public:
  struct DirectoryEntry {
    uint8_t width = 0;   // 0 stands for 256
    uint8_t height = 0;  // 0 stands for 256
    uint8_t colorCount = 0;
    uint8_t reserved = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t bytesInResource = 0;
    uint32_t imageOffset = 0;
  };

  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;
  void SaveToFile(const std::string& name, const Dib* dib) override;

  // The directory entries read from the last file.
  const std::vector<DirectoryEntry>& Entries() const { return entries_; }
  // Index of the entry shown: the largest area, then the most bits per pixel.
  static size_t ChooseEntry(const std::vector<DirectoryEntry>& entries);

 private:
  void ReadBitmapImage(const DirectoryEntry& entry);
  void ReadPngImage(Stream* stream, const DirectoryEntry& entry);

  std::vector<DirectoryEntry> entries_;
};

}  // namespace pelmora
