/*
 * Gives the byte sizes of TIFF field types and reads elements of a loaded tag as integers, numbers
 * or text. Data already holds little-endian elements, so Le16 and Le32 read it whatever the file's
 * byte order. Each accessor checks Loaded, Count and the real length of Data before touching
 * bytes, and returns the fallback, false or an empty string otherwise.
 */
#include "codecs/tiff/tiff_tag.h"
#include "platform/byte_order.h"

namespace pelmora {

// A 0 result marks an unknown type whose value stays unloaded when read and unreadable as a
// number.
int TiffTypeSize(uint16_t type) {
  switch (type) {
    case ttByte:
    case ttAscii:
    case ttSByte:
    case ttUndefined: return 1;
    case ttShort:
    case ttSShort: return 2;
    case ttLong:
    case ttSLong:
    case ttFloat: return 4;
    case ttRational:
    case ttSRational:
    case ttDouble: return 8;
    default: return 0;
  }
}

int TiffTypeUnit(uint16_t type) {
  switch (type) {
    // A rational's numerator and denominator are swapped separately; a double stays one 8-byte
    // unit.
    case ttRational:
    case ttSRational: return 4;
    default: return TiffTypeSize(type);
  }
}

uint32_t TpelTIFFTAG::Integer(size_t index, uint32_t fallback) const {
  if (!Loaded || index >= Count) return fallback;
  const size_t size = static_cast<size_t>(TiffTypeSize(Type));
  // Checked against Data itself, since Count may promise more than was loaded; SHORT index 2 needs
  // 6 bytes.
  if ((index + 1) * size > Data.size()) return fallback;
  const uint8_t* p = Data.data() + index * size;
  switch (Type) {
    case ttByte:
    case ttUndefined: return p[0];
    // Signed kinds are sign-extended first: SBYTE 0xFF gives 0xFFFFFFFF.
    case ttSByte: return static_cast<uint32_t>(static_cast<int8_t>(p[0]));
    case ttShort: return Le16(p);
    case ttSShort: return static_cast<uint32_t>(static_cast<int16_t>(Le16(p)));
    case ttLong:
    case ttSLong: return Le32(p);
    // Rationals, floats, doubles and ASCII fall back.
    default: return fallback;
  }
}

bool TpelTIFFTAG::Number(size_t index, double& value) const {
  if (!Loaded || index >= Count) return false;
  if (Type == ttRational || Type == ttSRational) {
    if ((index + 1) * 8 > Data.size()) return false;
    const uint8_t* p = Data.data() + index * 8;
    const uint32_t num = Le32(p), den = Le32(p + 4);
    // A zero denominator reports failure instead of an infinite value.
    if (den == 0) return false;
    value = Type == ttRational
                ? static_cast<double>(num) / den
                : static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den);
    return true;
  }
  const size_t size = static_cast<size_t>(TiffTypeSize(Type));
  if (size == 0 || size > 4 || (index + 1) * size > Data.size()) return false;
  const uint32_t integer = Integer(index, 0);
  const bool isSigned = Type == ttSByte || Type == ttSShort || Type == ttSLong;
  // Signed values are read back from the sign-extended integer: SSHORT -3 arrives as 0xFFFFFFFD
  // and gives -3.0.
  value = isSigned ? static_cast<double>(static_cast<int32_t>(integer)) : integer;
  return true;
}

std::string TpelTIFFTAG::Text() const {
  if (!Loaded) return {};
  std::string text(Data.begin(), Data.end());
  // Without a NUL the whole of Data is returned.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace pelmora
