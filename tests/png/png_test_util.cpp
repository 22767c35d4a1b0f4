/*
 * Builds and takes apart PNG byte streams for the tests, and routes encoding and decoding through
 * TpelImageFileMgr over in-memory streams. SplitChunks and BuildPng mirror each other over the
 * length, type, data and CRC layout, so a test can split a file, drop or edit chunks, and rebuild
 * it with fresh CRCs. IdatPayloads is built on SplitChunks. EncodePng and DecodePng each use a
 * fresh manager and copy its last error out when a pointer is given.
 */
#include "png_test_util.h"

#include <fstream>
#include <iterator>
#include <random>

#include "codecs/format_manager.h"
#include "platform/crc32.h"
#include "platform/stream.h"

namespace pelmora::test {

std::vector<uint8_t> EncodePng(const Dib& dib, int quality, uint8_t* error) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  MemoryStream stream;
  manager.SaveToStream(&stream, ffPNG, &dib);
  if (error) *error = manager.LastError();
  // Whatever the stream holds is returned even when saving failed, so a refused image can still
  // yield partial bytes, such as the signature alone.
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

std::unique_ptr<Dib> DecodePng(const std::vector<uint8_t>& bytes, uint8_t* error) {
  TpelImageFileMgr manager;
  MemoryStream stream(bytes);
  // The DIB may be null or partial; the caller sees why only through *error.
  std::unique_ptr<Dib> dib = manager.LoadFromStream(&stream, ffPNG);
  if (error) *error = manager.LastError();
  return dib;
}

std::vector<RawChunk> SplitChunks(const std::vector<uint8_t>& png) {
  std::vector<RawChunk> chunks;
  // The first 8 bytes are skipped without comparing them to the PNG signature.
  if (png.size() < 8) return chunks;
  size_t at = 8;
  // A chunk needs at least 12 bytes beyond its data: 4 for length, 4 for type and 4 for CRC.
  while (at + 12 <= png.size()) {
    const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                            (uint32_t{png[at + 2]} << 8) | png[at + 3];
    // A chunk whose declared length runs past the end stops the split, so a truncated file yields
    // only its complete chunks.
    if (at + 12 + length > png.size()) break;
    RawChunk c;
    c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
    c.data.assign(png.begin() + static_cast<long>(at + 8),
                  png.begin() + static_cast<long>(at + 8 + length));
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

std::vector<std::vector<uint8_t>> IdatPayloads(const std::vector<uint8_t>& png) {
  std::vector<std::vector<uint8_t>> out;
  for (RawChunk& c : SplitChunks(png))
    if (c.type == "IDAT") out.push_back(std::move(c.data));
  return out;
}

std::vector<uint8_t> BuildPng(const std::vector<RawChunk>& chunks) {
  std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  for (const RawChunk& c : chunks) {
    put32(static_cast<uint32_t>(c.data.size()));
    std::vector<uint8_t> typed(c.type.begin(), c.type.end());
    typed.insert(typed.end(), c.data.begin(), c.data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The CRC covers the type and data but not the length, as PNG requires.
    put32(Crc32(typed));
  }
  return out;
}

std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                          uint8_t interlace) {
  std::vector<uint8_t> d;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
  // The two zeros are the compression and filter methods; the 13-byte IHDR ends with the interlace
  // method.
  d.insert(d.end(), {depth, colorType, 0, 0, interlace});
  return d;
}

std::unique_ptr<Dib> NoiseDib(int width, int height, int bitCount, uint32_t seed) {
  auto dib = Dib::Create(width, height, bitCount);
  std::mt19937 rng(seed);
  // Every byte of the pixel buffer, including any row padding, takes the low 8 bits of the next
  // mt19937 output, so the same seed always gives the same image.
  for (uint8_t& b : dib->bits) b = static_cast<uint8_t>(rng());
  return dib;
}

std::unique_ptr<Dib> LoadDib(const std::string& path) {
  TpelImageFileMgr manager;
  return manager.LoadFromFile(path);
}

}  // namespace pelmora::test
