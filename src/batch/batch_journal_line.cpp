/*
 * Turns journal lines into single-line JSON objects and back. Formatting writes every member in a
 * fixed order, with path members through JsonPathMembers. Parsing reads a flat JSON object and
 * pulls each member through Fields, which records any missing, mistyped or out-of-range member, so
 * that one check at the end rejects the whole line.
 */
#include "batch/batch_journal_line.h"

#include <cstdint>

#include "analysis/information_row.h"
#include "platform/json_line.h"
#include "platform/json_text.h"

namespace pelmora {

namespace {

std::string Crc32Text(uint32_t crc) { return FormatCrc32(crc); }

std::optional<uint32_t> ParseCrc32(const std::string& text) {
  // Exactly eight digits, upper case only: "00FF10A0" gives 0x00FF10A0, while "00ff10a0" or
  // "FF10A0" read as nothing.
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// A path member written with JsonPathMembers: the bytes when the name was not UTF-8.
std::optional<std::string> PathMember(const FlatJsonObject& o, const std::string& key) {
  // The Bytes form wins when present; if it is there but is not a string, the member reads as
  // nothing rather than falling back to the plain name.
  const auto bytes = o.find(key + "Bytes");
  if (bytes != o.end()) {
    if (bytes->second.kind != JsonScalar::Kind::kString) return std::nullopt;
    return PercentDecoded(bytes->second.text);
  }
  const auto text = o.find(key);
  if (text == o.end() || text->second.kind != JsonScalar::Kind::kString) return std::nullopt;
  return text->second.text;
}

// Each getter returns a default on failure and clears ok_, so reads can be chained and checked
// once.
class Fields {
 public:
  explicit Fields(const FlatJsonObject& o) : o_(o) {}
  bool ok() const { return ok_; }
  std::string Text(const char* key) {
    const auto it = o_.find(key);
    if (it == o_.end() || it->second.kind != JsonScalar::Kind::kString) {
      ok_ = false;
      return {};
    }
    return it->second.text;
  }
  int64_t Number(const char* key, int64_t low, int64_t high) {
    const auto it = o_.find(key);
    if (it == o_.end() || it->second.kind != JsonScalar::Kind::kNumber || it->second.number < low ||
        it->second.number > high) {
      ok_ = false;
      return 0;
    }
    return it->second.number;
  }
  bool Bool(const char* key) {
    const auto it = o_.find(key);
    if (it == o_.end() || it->second.kind != JsonScalar::Kind::kBool) {
      ok_ = false;
      return false;
    }
    // A kBool scalar carries its value in number.
    return it->second.number != 0;
  }
  uint32_t Crc(const char* key) {
    const std::optional<uint32_t> crc = ParseCrc32(Text(key));
    if (!crc) ok_ = false;
    return crc.value_or(0);
  }
  bool IsNull(const char* key) const {
    const auto it = o_.find(key);
    return it != o_.end() && it->second.kind == JsonScalar::Kind::kNull;
  }

 private:
  const FlatJsonObject& o_;
  bool ok_ = true;
};

}  // namespace

std::string FormatBatchJournalLine(const BatchJournalLine& l) {
  std::string out = "{" + JsonPathMembers("file", l.file) +
                    ", \"size\": " + std::to_string(l.input.size) +
                    ", \"crc32\": " + JsonString(Crc32Text(l.input.crc32)) +
                    ", \"options\": " + JsonString(l.options) +
                    ", \"inPlace\": " + (l.inPlace ? "true" : "false") + ", ";
  // A line without an output writes "output": null and no output size or CRC, which is the case
  // the parser tests for.
  if (l.output) {
    out += JsonPathMembers("output", *l.output) +
           ", \"outputSize\": " + std::to_string(l.written.size) +
           ", \"outputCrc32\": " + JsonString(Crc32Text(l.written.crc32));
  } else {
    out += "\"output\": null";
  }
  out += ", \"resize\": " + JsonString(l.resize) + ", \"converter\": " + JsonString(l.converter) +
         ", \"sim\": " + JsonString(l.sim) + ", \"newSize\": " + JsonString(l.newSize) +
         ", \"error\": " + JsonString(l.error) + ", \"errorDetail\": " + JsonString(l.errorDetail) +
         ", \"processed\": " + std::to_string(l.counted.processed) +
         ", \"optimized\": " + std::to_string(l.counted.optimized) +
         ", \"savedBytes\": " + std::to_string(l.counted.savedBytes) +
         ", \"time\": " + std::to_string(l.time) + "}";
  return out;
}

std::optional<BatchJournalLine> ParseBatchJournalLine(std::string_view text) {
  const std::optional<FlatJsonObject> object = ParseFlatJsonObject(text);
  if (!object) return std::nullopt;
  Fields f(*object);
  BatchJournalLine l;
  const std::optional<std::string> file = PathMember(*object, "file");
  // A line with a missing or empty file name cannot be matched to an input, so it is dropped.
  if (!file || file->empty()) return std::nullopt;
  l.file = *file;
  constexpr int64_t kMax = INT64_MAX;
  l.input.size = f.Number("size", 0, kMax);
  l.input.crc32 = f.Crc("crc32");
  l.options = f.Text("options");
  l.inPlace = f.Bool("inPlace");
  // An "output" member that is absent rather than null also takes this branch and then fails, so
  // every line must either name its output or give null.
  if (!f.IsNull("output")) {
    l.output = PathMember(*object, "output");
    if (!l.output) return std::nullopt;
    l.written.size = f.Number("outputSize", 0, kMax);
    l.written.crc32 = f.Crc("outputCrc32");
  }
  l.resize = f.Text("resize");
  l.converter = f.Text("converter");
  l.sim = f.Text("sim");
  l.newSize = f.Text("newSize");
  l.error = f.Text("error");
  l.errorDetail = f.Text("errorDetail");
  // A file counts at most once in processed and in optimized, so only 0 or 1 is accepted.
  l.counted.processed = static_cast<int>(f.Number("processed", 0, 1));
  l.counted.optimized = static_cast<int>(f.Number("optimized", 0, 1));
  l.counted.savedBytes = f.Number("savedBytes", INT64_MIN, kMax);
  l.time = f.Number("time", INT64_MIN, kMax);
  // A single bad member, a CRC text included, rejects the whole line, so a half-written record
  // never yields a partly filled line.
  if (!f.ok()) return std::nullopt;
  return l;
}

}  // namespace pelmora
