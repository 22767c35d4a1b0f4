// Helpers shared by the test programs: paths of test data, temporary folders, running peer
// tools, and comparing pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dib.h"

namespace pelmora::test {

// The whole file (empty when it cannot be read), and a file written from bytes (false on error).
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Damaged files made from good ones: `bytes` with the byte at `at` set to `value`, and `bytes`
// cut to its first `size` bytes.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint8_t value);
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size);

// tests/data/<relative>.
std::string DataPath(const std::string& relative);
// A fresh empty folder under the system's temporary folder, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Whether an executable is on PATH.
bool HaveTool(const std::string& name);
// Runs a shell command line (tests build them from fixed words and test paths only); returns
// the exit status, with standard output in *output when given.
int RunCommand(const std::string& command, std::string* output = nullptr);
std::string ShellQuote(const std::string& text);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows from the top, 3 bytes red, green, blue per pixel
};
// A binary PPM (P6, maxval 255) or PGM (P5, expanded to RGB) as written by netpbm/ImageMagick.
bool ReadPnm(const std::string& path, RgbImage& image);
bool ReadPnmBytes(const std::string& bytes, RgbImage& image);
// The pixels of a Dib as RGB rows from the top.
RgbImage ToRgb(const Dib& dib);
// Largest absolute difference of any channel; -1 when the sizes differ.
int MaxDifference(const RgbImage& a, const RgbImage& b);
// Writes a PPM (P6).
bool WritePpm(const std::string& path, const RgbImage& image);

// Decodes a file with ImageMagick (/usr/bin/convert, not any wrapper on PATH) to RGB.
bool DecodeWithImageMagick(const std::string& path, RgbImage& image);

}  // namespace pelmora::test
