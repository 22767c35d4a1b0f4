/*
 * Helpers for the WebP tests: saving a Dib to WebP bytes through a fresh TpelImageFileMgr, loading
 * the shared photo and writing it as a PPM for cwebp, and running dwebp to get expected pixels.
 * DecodeWithDwebpOverBlack parses dwebp's PAM output itself and blends each pixel over black so it
 * can be compared with the reader's 32-bit result.
 */
#include "webp/webp_test_util.h"

#include <sstream>

#include "platform/stream.h"

namespace pelmora::test {

std::vector<uint8_t> SaveWebP(const Dib& dib, int quality, int method, ErrorCode* error,
                              const TpelImageInfo* info) {
  TpelImageFileMgr manager;
  if (info) {
    // Only when a record is given; otherwise the manager saves with its own.
    manager.ImageInfo() = *info;
    manager.ImageInfo().MarkModified();  // as TpelImage::SaveToFile hands its record over
  }
  manager.SetQuality(quality);
  manager.Effort.webpMethod = method;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffWebP, &dib);
  if (error) *error = manager.LastError();
  // Whatever the stream holds is returned; a refused save, as for an over-wide picture, yields an
  // empty vector.
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

std::unique_ptr<Dib> LoadChelsea() {
  TpelImageFileMgr manager;
  return manager.LoadFromFile(DataPath("photos/chelsea.png"), ffPNG);
}

std::string ChelseaPpm(const TempDir& dir) {
  const std::string ppm = dir.File("chelsea.ppm");
  auto dib = LoadChelsea();
  // An empty path tells the caller the photo could not be loaded or written.
  if (!dib || !WritePpm(ppm, ToRgb(*dib))) return {};
  return ppm;
}

bool HaveWebPTools() { return HaveTool("cwebp") && HaveTool("dwebp") && HaveTool("img2webp"); }

bool DecodeWithDwebp(const std::string& path, RgbImage& image) {
  std::string out;
  // The PPM goes to stdout and is captured in out; stderr is thrown away.
  if (RunCommand("dwebp -quiet -ppm " + ShellQuote(path) + " -o - 2>/dev/null", &out) != 0)
    return false;
  return ReadPnmBytes(out, image);
}

bool DecodeWithDwebpOverBlack(const std::string& path, RgbImage& image) {
  std::string out;
  if (RunCommand("dwebp -quiet -pam " + ShellQuote(path) + " -o - 2>/dev/null", &out) != 0)
    return false;
  // P7, then WIDTH, HEIGHT, DEPTH, MAXVAL and TUPLTYPE lines up to ENDHDR.
  std::istringstream header(out);
  std::string word;
  int depth = 0, maxval = 0;
  header >> word;
  if (word != "P7") return false;
  while (header >> word && word != "ENDHDR") {
    if (word == "WIDTH")
      header >> image.width;
    else if (word == "HEIGHT")
      header >> image.height;
    else if (word == "DEPTH")
      header >> depth;
    else if (word == "MAXVAL")
      header >> maxval;
    else
      header >> word;
  }
  // tellg stands just after ENDHDR; the +1 skips the single newline before the pixel bytes.
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  // Only 8-bit RGBA with the full pixel block present is accepted.
  if (depth != 4 || maxval != 255 || out.size() < start + 4 * pixels) return false;
  image.rgb.resize(3 * pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(out.data() + start + 4 * i);
    // Integer blend over black, truncating: colour 200 with alpha 128 gives 200*128/255 = 100.
    for (int c = 0; c < 3; ++c) image.rgb[3 * i + c] = static_cast<uint8_t>(p[c] * p[3] / 255);
  }
  return true;
}

}  // namespace pelmora::test
