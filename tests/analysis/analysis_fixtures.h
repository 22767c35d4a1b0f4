// Shared pieces of the analysis and batch tests: a host that records what the engine tells it
// and can act when events are pumped (to press Stop), small pictures written as BMP files,
// scripted fake converters, and settings that switch off everything a test does not need.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_session.h"
#include "analysis/settings.h"
#include "converters/converter_info.h"
#include "imaging/image.h"
#include "platform/dib.h"
#include "platform/file_util.h"
#include "support/recording_host.h"
#include "support/test_support.h"

namespace pelmora::test {

class SessionHost : public RecordingHost {
 public:
  void ProcessEvents() override {
    RecordingHost::ProcessEvents();
    if (onEvents) onEvents();
  }
  void Notify(HostEvent event, int index) override { notified.push_back(event); }
  void Progress(int done, int total) override { progress.emplace_back(done, total); }
  bool Notified(HostEvent event) const {
    for (HostEvent e : notified)
      if (e == event) return true;
    return false;
  }
  std::function<void()> onEvents;
  std::vector<HostEvent> notified;
  std::vector<std::pair<int, int>> progress;  // done, total
};

// A 24- or 32-bit picture: pixel (x, y from the top) has the colour colour(x, y) = 0x00RRGGBB.
inline std::unique_ptr<Dib> Picture(int width, int height, int bitCount,
                                    const std::function<uint32_t(int, int)>& colour) {
  std::unique_ptr<Dib> dib = Dib::Create(width, height, bitCount);
  const int bytes = bitCount / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib->RowFromTop(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      row[x * bytes + 0] = c & 0xFF;
      row[x * bytes + 1] = (c >> 8) & 0xFF;
      row[x * bytes + 2] = (c >> 16) & 0xFF;
    }
  }
  return dib;
}

// Blocks of colours from the halftone cube (multiples of 51): the GIF coder keeps them exactly,
// so "Int GIF" reaches 100 % and is far smaller than the BMP.
inline uint32_t Blocks(int x, int y) {
  const uint32_t r = ((x / 8) % 6) * 51, g = ((y / 8) % 6) * 51, b = (((x + y) / 16) % 6) * 51;
  return (r << 16) | (g << 8) | b;
}

// Noise that no 256-colour copy comes near (GIF stays far below 99 %).
inline uint32_t Noise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h & 0xFFFFFF;
}

// Writes the picture as a BMP file (with `padding` zero bytes after it, to set its size).
inline std::string WriteBmp(const std::string& path, std::unique_ptr<Dib> dib, size_t padding = 0) {
  TpelImage image;
  image.AttachHandle(std::move(dib));
  image.SaveToFile(path);
  if (padding) std::ofstream(path, std::ios::binary | std::ios::app) << std::string(padding, '\0');
  return path;
}

inline std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.File(name);
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

inline ConverterEditor FakeConverter(const std::string& name, const std::string& exe,
                                     const std::string& parameters = "<InputFile> <OutputFile>",
                                     const std::string& extension = "bmp") {
  ConverterEditor editor;
  editor.name = name;
  editor.extension = extension;
  editor.fileName = exe;
  editor.parameters = parameters;
  return editor;
}

// Everything off but what a test turns on: no JPEG, GIF, PNG, library formats, converters or
// reduction; no tab switching; a converter time limit of 10 s.
inline Settings QuietSettings() {
  Settings s;
  s.jpgCheck = false;
  s.gifCheck = false;
  s.pngCheck = false;
  s.webpCheck = s.avifCheck = s.jxlCheck = false;
  s.autoResize = false;
  s.switchTo1 = false;
  s.switchTo2 = false;
  s.converterTimeout = 10;
  return s;
}

// Adds converters (checked) to settings through the list's start-up Add.
inline void AddChecked(Settings& s, const ConverterEditor& editor) {
  s.converters.Add(editor, AddMode::StartUp, nullptr);
  s.converters.SetChecked(s.converters.Count() - 1, true);
}

// The names of the candidates of the last run.
inline std::vector<std::string> CandidateNames(const AnalysisSession& session) {
  std::vector<std::string> names;
  for (const CandidateRecord& c : session.Candidates()) names.push_back(c.name);
  return names;
}

}  // namespace pelmora::test
