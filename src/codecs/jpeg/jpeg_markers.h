// The marker layer of the writer: each function appends one complete marker segment (marker,
// big-endian length, body) to the output bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/jpeg/huffman.h"
#include "codecs/jpeg/jpeg_component.h"

namespace pelmora::jpeg {

enum Marker : uint16_t {
  kSOF0 = 0xFFC0,
  kSOF1 = 0xFFC1,
  kSOF2 = 0xFFC2,
  kSOF3 = 0xFFC3,
  kDHT = 0xFFC4,
  kSOF5 = 0xFFC5,
  kSOF6 = 0xFFC6,
  kSOF7 = 0xFFC7,
  kJPG = 0xFFC8,
  kDAC = 0xFFCC,
  kRST0 = 0xFFD0,
  kRST7 = 0xFFD7,
  kSOI = 0xFFD8,
  kEOI = 0xFFD9,
  kSOS = 0xFFDA,
  kDQT = 0xFFDB,
  kDNL = 0xFFDC,
  kDRI = 0xFFDD,
  kDHP = 0xFFDE,
  kEXP = 0xFFDF,
  kAPP0 = 0xFFE0,
  kAPP1 = 0xFFE1,
  kAPP2 = 0xFFE2,
  kCOM = 0xFFFE,
  kTEM = 0xFF01,
};

void PutWord(std::vector<uint8_t>& out, uint16_t value);
void WriteMarker(std::vector<uint8_t>& out, uint16_t marker);
// JFIF 1.01 header: units 0 (aspect ratio), 1 (dots per inch) or 2 (dots per centimetre).
void WriteApp0(std::vector<uint8_t>& out, uint8_t units, uint16_t xDensity, uint16_t yDensity);
// APP1 with an already built body ("Exif", two zero bytes, TIFF data).
void WriteApp1(std::vector<uint8_t>& out, const std::vector<uint8_t>& body);
// COM: the text and one zero byte (texts longer than a segment holds are cut).
void WriteComment(std::vector<uint8_t>& out, std::string_view text);
void WriteFrameHeader(std::vector<uint8_t>& out, uint16_t marker, int width, int height,
                      const std::vector<TpelJPEGComponent*>& components);
// One table per segment: Pq/Tq byte (8-bit entries), then 64 entries in zigzag order.
void WriteQuantTable(std::vector<uint8_t>& out, int number, const std::array<uint16_t, 64>& table);
// One segment holding the given tables, each (Tc/Th byte, coder).
void WriteHuffmanTables(std::vector<uint8_t>& out,
                        const std::vector<std::pair<uint8_t, const TpelHuffmanJPEG*>>& tables);
// SOS: per component its identifier and table byte (0x00 for component 1, 0x11 otherwise).
void WriteScanHeader(std::vector<uint8_t>& out, const std::vector<TpelJPEGComponent*>& components,
                     int ss, int se, int ah, int al);

}  // namespace pelmora::jpeg
