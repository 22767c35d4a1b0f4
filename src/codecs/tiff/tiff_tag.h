// TpelTIFFTAG: one entry of a TIFF image file directory (tag, type, count, value or offset)
// with its value loaded, and the list of them, TpelTAGList. Values are kept with every element
// in little-endian order whatever the file's byte order, which is also how the information
// record keeps Exif and GPS tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

enum TiffType : uint16_t {
  ttByte = 1,
  ttAscii = 2,
  ttShort = 3,
  ttLong = 4,
  ttRational = 5,
  ttSByte = 6,
  ttUndefined = 7,
  ttSShort = 8,
  ttSLong = 9,
  ttSRational = 10,
  ttFloat = 11,
  ttDouble = 12,
};

// Bytes of one element of a type; 0 for types this reader does not know.
int TiffTypeSize(uint16_t type);
// Bytes swapped together when the byte order changes (a rational is two 4-byte halves).
int TiffTypeUnit(uint16_t type);

// Tag numbers used by the codec and the tag manager.
namespace tiff_tag {
inline constexpr uint16_t NewSubfileType = 254, SubfileType = 255, ImageWidth = 256,
                          ImageLength = 257, BitsPerSample = 258, Compression = 259,
                          Photometric = 262, DocumentName = 269, ImageDescription = 270, Make = 271,
                          Model = 272, StripOffsets = 273, SamplesPerPixel = 277,
                          RowsPerStrip = 278, StripByteCounts = 279, XResolution = 282,
                          YResolution = 283, PlanarConfig = 284, PageName = 285, XPosition = 286,
                          YPosition = 287, T4Options = 292, T6Options = 293, ResolutionUnit = 296,
                          PageNumber = 297, Software = 305, DateTime = 306, Artist = 315,
                          HostComputer = 316, Predictor = 317, ColorMap = 320, TileWidth = 322,
                          ExtraSamples = 338, SampleFormat = 339, ReferenceBlackWhite = 532,
                          Copyright = 33432, ExifIfd = 34665, GpsIfd = 34853,
                          InteroperabilityIfd = 40965;
inline constexpr uint16_t FillOrder = 266;
inline constexpr uint16_t Orientation = 274;
}  // namespace tiff_tag

class TpelTIFFTAG {
 public:
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t ValueOffset = 0;   // the entry's value field as read (an offset for long values)
  bool Loaded = false;        // Data holds the value
  std::vector<uint8_t> Data;  // Count elements, little-endian

  // Element index as an unsigned integer (BYTE, SHORT, LONG and their signed kinds); fallback
  // when there is no such element.
  uint32_t Integer(size_t index, uint32_t fallback) const;
  // Element index of a RATIONAL or SRATIONAL (or an integer) as a number.
  bool Number(size_t index, double& value) const;
  // An ASCII value up to its first NUL.
  std::string Text() const;
};

using TpelTAGList = std::vector<TpelTIFFTAG>;

}  // namespace pelmora
