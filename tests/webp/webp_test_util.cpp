#include "webp/webp_test_util.h"

#include "platform/stream.h"

namespace pelmora::test {

std::vector<uint8_t> SaveWebP(const Dib& dib, int quality, int method, ErrorCode* error) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  manager.Effort.webpMethod = method;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffWebP, &dib);
  if (error) *error = manager.LastError();
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

std::unique_ptr<Dib> LoadChelsea() {
  TpelImageFileMgr manager;
  return manager.LoadFromFile(DataPath("photos/chelsea.png"), ffPNG);
}

std::string ChelseaPpm(const TempDir& dir) {
  const std::string ppm = dir.File("chelsea.ppm");
  auto dib = LoadChelsea();
  if (!dib || !WritePpm(ppm, ToRgb(*dib))) return {};
  return ppm;
}

bool HaveWebPTools() { return HaveTool("cwebp") && HaveTool("dwebp") && HaveTool("img2webp"); }

bool DecodeWithDwebp(const std::string& path, RgbImage& image) {
  std::string out;
  if (RunCommand("dwebp -quiet -ppm " + ShellQuote(path) + " -o - 2>/dev/null", &out) != 0)
    return false;
  return ReadPnmBytes(out, image);
}

}  // namespace pelmora::test
