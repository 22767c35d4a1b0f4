#include "codecs/png/png_metadata_chunks.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "codecs/png/deflate_encoder.h"
#include "codecs/png/inflate.h"

namespace pelmora::png {

namespace {

constexpr std::string_view kIccName = "ICC profile";
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
constexpr size_t kMostKeywordBytes = 79;
// The quality whose deflate settings look hardest for matches: profiles are small.
constexpr int kMetadataDeflateQuality = 100;

// The zlib data is all in memory: there is no further chunk to ask for.
class NoMoreData : public InflateSource {
 public:
  ErrorCode NextChunk(const uint8_t*&, size_t&) override { return ecUnexpectedEndOfData; }
};

std::vector<uint8_t> InflateWhole(std::span<const uint8_t> zlib, size_t limit) {
  NoMoreData none;
  std::vector<uint8_t> out;
  try {
    TpelInflate inflate(none, zlib.data(), zlib.size());
    if (inflate.Start() != ecNone || inflate.ReadToEnd(out, limit) != ecNone) return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
  return out;
}

class SpanSource : public DeflateSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : rest_(bytes) {}
  size_t Fill(uint8_t* out, size_t max) override {
    const size_t n = std::min(max, rest_.size());
    std::copy_n(rest_.begin(), n, out);
    rest_ = rest_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> rest_;
};

class AppendSink : public DeflateSink {
 public:
  explicit AppendSink(std::vector<uint8_t>& out) : out_(out) {}
  void Put(const uint8_t* data, size_t size) override {
    out_.insert(out_.end(), data, data + size);
  }

 private:
  std::vector<uint8_t>& out_;
};

// The keyword before the first NUL (1 to 79 bytes); false when there is none.
bool SplitKeyword(std::span<const uint8_t> data, std::string_view& keyword,
                  std::span<const uint8_t>& rest) {
  const auto nul = std::find(data.begin(), data.end(), uint8_t{0});
  const size_t length = static_cast<size_t>(nul - data.begin());
  if (nul == data.end() || length == 0 || length > kMostKeywordBytes) return false;
  keyword = std::string_view(reinterpret_cast<const char*>(data.data()), length);
  rest = data.subspan(length + 1);
  return true;
}

// Drops the bytes up to and with the next NUL; false when there is none.
bool SkipText(std::span<const uint8_t>& rest) {
  const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
  if (nul == rest.end()) return false;
  rest = rest.subspan(static_cast<size_t>(nul - rest.begin()) + 1);
  return true;
}

}  // namespace

std::vector<uint8_t> IccProfileOfChunk(std::span<const uint8_t> data) {
  std::string_view name;
  std::span<const uint8_t> rest;
  if (!SplitKeyword(data, name, rest) || rest.empty() || rest[0] != 0) return {};
  return InflateWhole(rest.subspan(1), kMostIccProfileBytes);
}

std::vector<uint8_t> IccChunkData(std::span<const uint8_t> profile) {
  std::vector<uint8_t> data(kIccName.begin(), kIccName.end());
  data.push_back(0);  // end of the name
  data.push_back(0);  // compression method: deflate
  SpanSource source(profile);
  AppendSink sink(data);
  if (DeflateStream(kMetadataDeflateQuality, source, sink) != ecNone) return {};
  return data;
}

std::vector<uint8_t> XmpOfTextChunk(std::span<const uint8_t> data) {
  std::string_view keyword;
  std::span<const uint8_t> rest;
  if (!SplitKeyword(data, keyword, rest) || keyword != kXmpKeyword || rest.size() < 2) return {};
  const bool compressed = rest[0] == 1;
  if (rest[0] > 1 || (compressed && rest[1] != 0)) return {};
  rest = rest.subspan(2);
  if (!SkipText(rest) || !SkipText(rest)) return {};  // language tag, translated keyword
  if (compressed) return InflateWhole(rest, kMostXmpBytes);
  return std::vector<uint8_t>(rest.begin(), rest.end());
}

std::vector<uint8_t> XmpChunkData(std::span<const uint8_t> xmp) {
  std::vector<uint8_t> data(kXmpKeyword.begin(), kXmpKeyword.end());
  // NUL after the keyword, not compressed, method 0, empty language tag and translated keyword.
  for (int i = 0; i < 5; ++i) data.push_back(0);
  data.insert(data.end(), xmp.begin(), xmp.end());
  return data;
}

}  // namespace pelmora::png
