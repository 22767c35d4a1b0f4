/*
 * Serialises the writer's marker segments into a byte vector, big-endian. Each function appends
 * one whole segment, and the segment's length field counts itself and the body but not the marker.
 * Callers choose the order of segments, and the functions keep no state between calls.
 */
#include "codecs/jpeg/jpeg_markers.h"

#include <algorithm>

namespace pelmora::jpeg {

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void WriteMarker(std::vector<uint8_t>& out, uint16_t marker) { PutWord(out, marker); }

void WriteApp0(std::vector<uint8_t>& out, uint8_t units, uint16_t xDensity, uint16_t yDensity) {
  WriteMarker(out, kAPP0);
  // 16 = 2 length bytes, 5 identifier bytes, 2 version bytes, 1 units byte, 4 density bytes and 2
  // thumbnail size bytes.
  PutWord(out, 16);
  for (char ch : {'J', 'F', 'I', 'F', '\0'}) out.push_back(static_cast<uint8_t>(ch));
  out.push_back(1);  // version 1.01
  out.push_back(1);
  out.push_back(units);
  PutWord(out, xDensity);
  PutWord(out, yDensity);
  out.push_back(0);  // no thumbnail
  out.push_back(0);
}

void WriteApp1(std::vector<uint8_t>& out, const std::vector<uint8_t>& body) {
  // An empty body writes nothing, and so does a body over 65533 bytes, whose length plus 2 would
  // not fit in 16 bits.
  if (body.empty() || body.size() > 65533) return;
  WriteMarker(out, kAPP1);
  PutWord(out, static_cast<uint16_t>(body.size() + 2));
  out.insert(out.end(), body.begin(), body.end());
}

void WriteComment(std::vector<uint8_t>& out, std::string_view text) {
  // The length field counts itself, the text and the zero byte.
  text = text.substr(0, std::min<size_t>(text.size(), 65535 - 3));
  WriteMarker(out, kCOM);
  PutWord(out, static_cast<uint16_t>(text.size() + 3));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

void WriteFrameHeader(std::vector<uint8_t>& out, uint16_t marker, int width, int height,
                      const std::vector<TpelJPEGComponent*>& components) {
  WriteMarker(out, marker);
  // 8 = length 2, precision 1, height 2, width 2 and count 1, then 3 bytes per component, so three
  // components give 17.
  PutWord(out, static_cast<uint16_t>(8 + 3 * components.size()));
  out.push_back(8);
  PutWord(out, static_cast<uint16_t>(height));
  PutWord(out, static_cast<uint16_t>(width));
  out.push_back(static_cast<uint8_t>(components.size()));
  for (const TpelJPEGComponent* c : components) {
    out.push_back(static_cast<uint8_t>(c->Id));
    out.push_back(static_cast<uint8_t>((c->H << 4) | c->V));
    out.push_back(static_cast<uint8_t>(c->QuantTable));
  }
}

void WriteQuantTable(std::vector<uint8_t>& out, int number, const std::array<uint16_t, 64>& table) {
  WriteMarker(out, kDQT);
  // 67 = 2 length bytes, the Pq/Tq byte and 64 entries; each entry is cut to its low byte.
  PutWord(out, 67);
  out.push_back(static_cast<uint8_t>(number));
  for (uint16_t entry : table) out.push_back(static_cast<uint8_t>(entry));
}

void WriteHuffmanTables(std::vector<uint8_t>& out,
                        const std::vector<std::pair<uint8_t, const TpelHuffmanJPEG*>>& tables) {
  std::vector<uint8_t> body;
  for (const auto& [classAndNumber, coder] : tables) {
    body.push_back(classAndNumber);
    coder->AppendTable(body);
  }
  WriteMarker(out, kDHT);
  // Each table adds 1 + 16 bytes plus one byte per symbol.
  PutWord(out, static_cast<uint16_t>(body.size() + 2));
  out.insert(out.end(), body.begin(), body.end());
}

void WriteScanHeader(std::vector<uint8_t>& out, const std::vector<TpelJPEGComponent*>& components,
                     int ss, int se, int ah, int al) {
  WriteMarker(out, kSOS);
  // 6 = length 2, count 1 and the Ss, Se and Ah/Al bytes, then 2 bytes per component.
  PutWord(out, static_cast<uint16_t>(6 + 2 * components.size()));
  out.push_back(static_cast<uint8_t>(components.size()));
  for (const TpelJPEGComponent* c : components) {
    out.push_back(static_cast<uint8_t>(c->Id));
    // Component 1 uses DC and AC table 0; every other component uses table 1 for both.
    out.push_back(c->Id == 1 ? 0x00 : 0x11);
  }
  out.push_back(static_cast<uint8_t>(ss));
  out.push_back(static_cast<uint8_t>(se));
  out.push_back(static_cast<uint8_t>((ah << 4) | al));
}

}  // namespace pelmora::jpeg
