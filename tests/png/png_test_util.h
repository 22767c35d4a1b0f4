// Helpers of the PNG tests: encoding and decoding through the format manager, splitting a PNG
// file into its chunks, and building small images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dib.h"
#include "support/test_support.h"

namespace pelmora::test {

struct RawChunk {
  std::string type;
  std::vector<uint8_t> data;
};

// PNG bytes of a DIB written at `quality` through the format manager; *error gets its code.
std::vector<uint8_t> EncodePng(const Dib& dib, int quality, uint8_t* error = nullptr);
// Decodes PNG bytes through the PNG codec; the DIB may be partial when *error is non-zero.
std::unique_ptr<Dib> DecodePng(const std::vector<uint8_t>& bytes, uint8_t* error = nullptr);
// The chunks after the signature (no CRC check); empty when the signature is wrong.
std::vector<RawChunk> SplitChunks(const std::vector<uint8_t>& png);
std::vector<std::vector<uint8_t>> IdatPayloads(const std::vector<uint8_t>& png);
// Builds a PNG file from chunks, computing lengths and CRCs.
std::vector<uint8_t> BuildPng(const std::vector<RawChunk>& chunks);
std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                          uint8_t interlace = 0);

// A 24-bit DIB of pseudo-random pixels (seeded), or filled with one colour.
std::unique_ptr<Dib> NoiseDib(int width, int height, int bitCount, uint32_t seed);
// Loads an image file through the format manager.
std::unique_ptr<Dib> LoadDib(const std::string& path);

}  // namespace pelmora::test
