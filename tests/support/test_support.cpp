/*
 * Shared test utilities: test data paths, a temporary folder tied to an object's lifetime, running
 * shell commands through popen, PNM reading and writing, pixel comparison, and byte-level file
 * edits. RunCommand is the route to outside tools; HaveTool and DecodeWithImageMagick build their
 * command lines with ShellQuote. ReadPnmBytes is the parser behind ReadPnm and the tool decoders.
 * ToRgb puts Dib pixels into the same RgbImage form, so MaxDifference can compare them.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace pelmora::test {

std::string DataPath(const std::string& relative) {
  // PELMORA_TEST_DATA must be defined as a string when compiling.
  return std::string(PELMORA_TEST_DATA) + "/" + relative;
}

TempDir::TempDir() {
  std::random_device rd;
  // Mixing the process id into the seed keeps test processes started together from drawing the
  // same names.
  std::mt19937_64 rng(rd() ^ static_cast<uint64_t>(::getpid()));
  for (;;) {
    path_ = std::filesystem::temp_directory_path() /
            ("pelmora-test-" + std::to_string(rng() % 1000000000ull));
    std::error_code ec;
    // create_directory returns false when the name already exists, so the loop draws a new name.
    // The error_code overload keeps it from throwing.
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Each quote closes the quoted text, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool HaveTool(const std::string& name) {
  // Exits 0 only when the shell finds the name.
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1") == 0;
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 65536> buffer;
  std::string collected;
  size_t n;
  // All standard output is read to end of file before pclose, which then waits for the child.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    collected.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // The output is stored even when the command failed.
  if (output) *output = std::move(collected);
  // A child that did not exit normally, such as one killed by a signal, gives -1, as a failed
  // popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Skips whitespace and # comments of a PNM header.
bool NextNumber(const std::string& s, size_t& i, int& value) {
  // Loops because whitespace and comments may alternate before a number.
  for (;;) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && s[i] == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    break;
  }
  // Returns false at the end of input or on a non-digit, such as a sign.
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  value = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
    value = value * 10 + (s[i++] - '0');
  return true;
}

}  // namespace

bool ReadPnmBytes(const std::string& s, RgbImage& image) {
  if (s.size() < 2 || s[0] != 'P' || (s[1] != '6' && s[1] != '5')) return false;
  const bool gray = s[1] == '5';
  size_t i = 2;
  int w, h, maxval;
  if (!NextNumber(s, i, w) || !NextNumber(s, i, h) || !NextNumber(s, i, maxval)) return false;
  // Only 8-bit samples are accepted.
  if (maxval != 255) return false;
  // Exactly one byte is skipped, so pixel data that begins with a whitespace value is not eaten.
  ++i;  // single whitespace after maxval
  const size_t need = static_cast<size_t>(w) * h * (gray ? 1 : 3);
  // A short body returns false before image is changed. A 4x2 P6 image needs 24 bytes.
  if (s.size() < i + need) return false;
  image.width = w;
  image.height = h;
  image.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (size_t p = 0; p < static_cast<size_t>(w) * h; ++p) {
    for (int c = 0; c < 3; ++c)
      image.rgb[p * 3 + c] = static_cast<uint8_t>(s[i + (gray ? p : p * 3 + c)]);
  }
  return true;
}

bool ReadPnm(const std::string& path, RgbImage& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  return ReadPnmBytes(ss.str(), image);
}

RgbImage ToRgb(const Dib& dib) {
  RgbImage out;
  out.width = dib.Width();
  out.height = dib.Height();
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  size_t k = 0;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // The low byte goes first as red, then bits 8-15, then bits 16-23. The top byte is dropped.
      const uint32_t c = dib.PixelColor(x, y);
      out.rgb[k++] = static_cast<uint8_t>(c);
      out.rgb[k++] = static_cast<uint8_t>(c >> 8);
      out.rgb[k++] = static_cast<uint8_t>(c >> 16);
    }
  }
  return out;
}

int MaxDifference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
  int worst = 0;
  // The uint8_t values are promoted to int, so the difference can be negative before abs.
  for (size_t i = 0; i < a.rgb.size(); ++i) worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
  return worst;
}

bool WritePpm(const std::string& path, const RgbImage& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
  return static_cast<bool>(out);
}

bool DecodeWithImageMagick(const std::string& path, RgbImage& image) {
  std::string out;
  // Unlike DecodeWithConvert, this applies no orientation and keeps the default alpha handling.
  if (RunCommand("/usr/bin/convert " + ShellQuote(path) + "[0] -depth 8 ppm:- 2>/dev/null", &out) !=
      0)
    return false;
  return ReadPnmBytes(out, image);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  // at must be less than the size.
  bytes[at] = value;
  return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  // A size larger than the input pads it with zero bytes.
  bytes.resize(size);
  return bytes;
}

}  // namespace pelmora::test
