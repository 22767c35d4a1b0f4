/*
 * Keeps a journal of finished files for a sharded batch run and uses it to pass over files that
 * earlier runs finished. ChooseRows opens this shard's BatchJournalWriter, reads every journal of
 * the folder with ReadBatchJournals, indexes the lines in a BatchJournalIndex and keeps only this
 * shard's rows that are not found finished. RowStarting records each input's size and CRC in
 * started_ before the file is processed, and RowFinished takes that record back, adds the written
 * file's identity and appends one flushed line. FormatBatchJournalLine and ParseBatchJournalLine
 * are the two directions of one record, and mutex_ guards started_, error_ and the appends across
 * threads.
 */
#include "cli/batch_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <span>

#include "analysis/file_crc32.h"
#include "analysis/information_row.h"
#include "base/user_messages.h"
#include "batch/batch_list.h"
#include "cli/cli_common.h"
#include "cli/json_line.h"
#include "platform/file_util.h"
#include "platform/process_runner.h"

namespace pelmora::cli {

namespace {

// A journal's file name starts and ends with these. BatchJournalPath builds names from them and
// IsJournalName recognises them, so the two must change together.
constexpr std::string_view kJournalPrefix = "shard-";
constexpr std::string_view kJournalSuffix = ".jsonl";

// Builds a message such as: cannot open the journal "<path>": <system text>. An error of 0 leaves
// off both the colon and the system text.
std::string Failure(const std::string& what, const std::string& path, int error) {
  return what + " " + Quoted(path) + (error != 0 ? ": " + SystemErrorText(error) : "");
}

// Flushes a folder, so that names made or renamed in it survive a crash.
void SyncFolder(const std::string& folder) {
  // A folder that cannot be opened is passed over without a report, and the result of fsync is not
  // checked, so neither case reaches the caller.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string Crc32Text(uint32_t crc) { return FormatCrc32(crc); }

// Accepts exactly eight characters from 0-9 and uppercase A-F, read most significant first;
// lowercase digits or any other length give nothing. Eight digits fill exactly 32 bits, so the
// value cannot overflow: "0000001F" gives 31.
std::optional<uint32_t> ParseCrc32(const std::string& text) {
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
  // The "<key>Bytes" member wins over "<key>". For key "file", "fileBytes" is looked up first, and
  // when it is present but not a string the member is refused rather than falling back to "file".
  const auto bytes = o.find(key + "Bytes");
  if (bytes != o.end()) {
    if (bytes->second.kind != JsonScalar::Kind::kString) return std::nullopt;
    return PercentDecoded(bytes->second.text);
  }
  const auto text = o.find(key);
  if (text == o.end() || text->second.kind != JsonScalar::Kind::kString) return std::nullopt;
  return text->second.text;
}

// Reads typed members of one parsed object and remembers any failure. A missing member, or one of
// the wrong kind or range, gives 0, false or an empty string and clears ok_, so a caller reads
// every field and checks ok() once at the end. Only IsNull leaves ok_ alone.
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
  // Both bounds are inclusive: with low 0 and high 1, only 0 and 1 pass.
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
    // A JSON boolean is held in the scalar's number, and nonzero means true.
    return it->second.number != 0;
  }
  uint32_t Crc(const char* key) {
    // Goes through Text, so a missing member clears ok_ there, and the empty string then fails
    // ParseCrc32 as well.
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

bool IsJournalName(std::string_view name) {
  // The name must be strictly longer than prefix and suffix together, so "shard-.jsonl" alone is
  // refused while "shard-1-of-4.jsonl" passes. The "." and ".." entries from readdir fail here
  // too.
  return name.size() > kJournalPrefix.size() + kJournalSuffix.size() &&
         name.substr(0, kJournalPrefix.size()) == kJournalPrefix &&
         name.substr(name.size() - kJournalSuffix.size()) == kJournalSuffix;
}

// A path below `folder`, relative to it; the name alone otherwise.
std::string RelativeTo(const std::string& folder, const std::string& path) {
  // The path must be strictly longer than the prefix, so the folder itself falls to the file-name
  // branch. With a prefix of "/out/", "/out/a/b.jpg" gives "a/b.jpg" and "/elsewhere/c.jpg" gives
  // "c.jpg".
  const std::string prefix = WithTrailingSlash(folder);
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
    return path.substr(prefix.size());
  return std::string(ExtractFileName(path));
}

}  // namespace

std::optional<BatchFileIdentity> IdentifyBatchFile(const std::string& path) {
  // The size is read first, and the CRC, which reads the whole file, only once the size is known;
  // if either fails, the result is nothing.
  const std::optional<int64_t> size = FileSizeOf(path);
  if (!size) return std::nullopt;
  const std::optional<uint32_t> crc = FileCrc32(path);
  if (!crc) return std::nullopt;
  return BatchFileIdentity{*size, *crc};
}

std::string FormatBatchJournalLine(const BatchJournalLine& l) {
  // Member names here must match what ParseBatchJournalLine looks up. Both CRCs are written as
  // strings through Crc32Text, and a missing output is written as "output": null, with no
  // outputSize or outputCrc32.
  std::string out = "{" + JsonPathMembers("file", l.file) +
                    ", \"size\": " + std::to_string(l.input.size) +
                    ", \"crc32\": " + JsonString(Crc32Text(l.input.crc32)) +
                    ", \"options\": " + JsonString(l.options) +
                    ", \"inPlace\": " + (l.inPlace ? "true" : "false") + ", ";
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

// Any missing member, wrong kind or out-of-range number refuses the whole line, so a line torn by
// a kill reads as nothing rather than as a partial record. An empty file name is refused as well.
std::optional<BatchJournalLine> ParseBatchJournalLine(std::string_view text) {
  const std::optional<FlatJsonObject> object = ParseFlatJsonObject(text);
  if (!object) return std::nullopt;
  Fields f(*object);
  BatchJournalLine l;
  const std::optional<std::string> file = PathMember(*object, "file");
  if (!file || file->empty()) return std::nullopt;
  l.file = *file;
  constexpr int64_t kMax = INT64_MAX;
  l.input.size = f.Number("size", 0, kMax);
  l.input.crc32 = f.Crc("crc32");
  l.options = f.Text("options");
  l.inPlace = f.Bool("inPlace");
  // Any "output" other than an explicit null, including an absent member, demands a path plus the
  // written size and CRC; only null leaves output empty.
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
  // These two count one file, so each is 0 or 1, while savedBytes and time may be negative.
  l.counted.processed = static_cast<int>(f.Number("processed", 0, 1));
  l.counted.optimized = static_cast<int>(f.Number("optimized", 0, 1));
  l.counted.savedBytes = f.Number("savedBytes", INT64_MIN, kMax);
  l.time = f.Number("time", INT64_MIN, kMax);
  if (!f.ok()) return std::nullopt;
  return l;
}

std::string BatchJournalPath(const std::string& outputFolder, const BatchShard& shard) {
  // For shard index 2 of count 4, the file is shard-2-of-4.jsonl inside the journal folder of the
  // output folder.
  return WithTrailingSlash(outputFolder) + kBatchJournalFolder + "/" + std::string(kJournalPrefix) +
         std::to_string(shard.index) + "-of-" + std::to_string(shard.count) +
         std::string(kJournalSuffix);
}

std::string BatchOptionsFingerprint(const Settings& s) {
  std::string text;
  auto add = [&](std::string_view key, const std::string& value) {
    // Each value is written as key=length:value; so that no value can run into the next field. For
    // example, maxX "12" becomes "maxX=2:12;", and "1" followed by "23" never reads like "12"
    // followed by "3".
    text += std::string(key) + "=" + std::to_string(value.size()) + ":" + value + ";";
  };
  auto number = [&](std::string_view key, int64_t value) { add(key, std::to_string(value)); };
  number("jpg", s.jpgCheck);
  number("gif", s.gifCheck);
  number("png", s.pngCheck);
  number("jpgVar", s.jpgVar);
  number("quality", s.jpgUserQuality);
  number("step", s.stepIndex);
  add("similarity", s.userSimilarity);
  number("x", s.xAxisIndex);
  number("y", s.yAxisIndex);
  number("autoResize", s.autoResize);
  number("maxSize", s.userMaxSizeIndex);
  add("maxX", s.customMaxX);
  add("maxY", s.customMaxY);
  number("autoSize", s.autoSize);
  add("targetX", s.customTargetX);
  add("targetY", s.customTargetY);
  number("interpolation", s.interpolation);
  number("aspect", s.aspectRatio);
  add("gain", s.fileSizeGain);
  // The checked converters enter in the order CheckedConverters gives them, so the same set in
  // another order gives another fingerprint.
  for (const TConverterInfo& c : s.converters.CheckedConverters()) {
    add("converter", c.Name);
    add("extension", c.Extension);
    add("program", c.FileName);
    add("parameters", c.Parameters);
  }
  // The fingerprint is the CRC-32 of the whole text, formatted by Crc32Text. FinishedLine compares
  // it with each journal line's options.
  return Crc32Text(
      Crc32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

BatchJournals ReadBatchJournals(const std::string& outputFolder) {
  BatchJournals result;
  const std::string folder = WithTrailingSlash(outputFolder) + kBatchJournalFolder;
  std::vector<std::string> names;
  // A folder that cannot be opened, such as one not yet made, gives no names and so an empty
  // result.
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir); dir) {
    while (const dirent* entry = ::readdir(dir.get()))
      if (IsJournalName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  // Sorting by name fixes the order in which lines enter the index, and that order decides which
  // line FinishedLine takes as latest. The order is textual, so shard-10-of-12 comes before
  // shard-2-of-12.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::optional<std::string> text = ReadWholeFile(folder + "/" + name);
    // A journal that cannot be read is passed over and is not counted in journals.
    if (!text) continue;
    ++result.journals;
    size_t at = 0;
    // Splits the text on '\n'. A last line without a break still forms a line, blank lines are
    // skipped, and a line that does not parse adds to unreadable.
    while (at < text->size()) {
      size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      const std::string_view lineText(text->data() + at, end - at);
      if (!lineText.empty()) {
        if (std::optional<BatchJournalLine> line = ParseBatchJournalLine(lineText))
          result.lines.push_back(std::move(*line));
        else
          ++result.unreadable;
      }
      at = end + 1;
    }
  }
  return result;
}

// Stores pointers into `lines`, so that vector must outlive the index and must not grow or be
// reordered meanwhile. A multimap keeps equal keys in insertion order, so each equal_range walks
// lines in journal order. Only in-place lines with an output enter byOutput_, keyed by the written
// file's relative name.
BatchJournalIndex::BatchJournalIndex(const std::vector<BatchJournalLine>& lines) {
  for (const BatchJournalLine& line : lines) {
    byInput_.emplace(line.file, &line);
    if (line.inPlace && line.output) byOutput_.emplace(*line.output, &line);
  }
}

const BatchJournalLine* BatchJournalIndex::FinishedLine(const std::string& name,
                                                        const std::string& path,
                                                        const std::optional<std::string>& options,
                                                        bool sameFolder) const {
  // A file whose size cannot be read is never finished.
  const std::optional<int64_t> size = FileSizeOf(path);
  if (!size) return nullptr;
  // The CRC is read only when a line of the right name and size asks for it.
  std::optional<std::optional<uint32_t>> crc;
  auto crcMatches = [&](uint32_t wanted) {
    if (!crc) crc = FileCrc32(path);
    return *crc && **crc == wanted;
  };
  auto optionsMatch = [&](const BatchJournalLine& line) {
    // When no options are given, lines from any settings count.
    return !options || line.options == *options;
  };
  const BatchJournalLine* found = nullptr;
  // The last matching line is the latest word on the file.
  for (auto [it, end] = byInput_.equal_range(name); it != end; ++it) {
    const BatchJournalLine& line = *it->second;
    if (optionsMatch(line) && line.input.size == *size && crcMatches(line.input.crc32))
      found = &line;
  }
  // Written files are tried only when nothing matched by input and the folders are one. For
  // example, a.png written in place as a.jpg leaves a.jpg in the folder, and that row then matches
  // the line's written size and CRC instead of being optimised again.
  if (found || !sameFolder) return found;
  for (auto [it, end] = byOutput_.equal_range(name); it != end; ++it) {
    const BatchJournalLine& line = *it->second;
    if (optionsMatch(line) && line.written.size == *size && crcMatches(line.written.crc32))
      found = &line;
  }
  return found;
}

BatchJournalWriter::~BatchJournalWriter() {
  // Closes the descriptor only when Open actually got one.
  if (fd_ >= 0) ::close(fd_);
}

bool BatchJournalWriter::Open(const std::string& path, std::string* error) {
  path_ = path;
  // For "/out/.pelmora-batch/shard-1-of-2.jsonl", folder is "/out/.pelmora-batch" and parent is
  // "/out".
  const std::string folder(path.substr(0, path.rfind('/')));
  const std::string parent(folder.substr(0, folder.rfind('/')));
  if (!DirectoryExists(folder)) {
    // EEXIST is accepted because another shard may make the folder between the check and mkdir.
    // The parent is flushed so that the new folder's name survives a crash.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = Failure("cannot make the journal folder", folder, errno);
      return false;
    }
    SyncFolder(parent);
  }
  // O_APPEND puts every write at the current end, so shards or runs appending to one file do not
  // overwrite each other. The folder is flushed next so that the new file's name lasts.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = Failure("cannot open the journal", path, errno);
    return false;
  }
  SyncFolder(folder);
  struct stat st;
  // If fstat fails or the file is empty, the torn-line check is skipped. For example, a run killed
  // after writing {"file": "a leaves no final break; one is added, the fragment becomes an
  // unreadable line of its own, and later lines parse.
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(fd_, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      // A line cut short by a kill: it stays unreadable on its own line.
      if (::write(fd_, "\n", 1) != 1 || ::fsync(fd_) != 0) {
        *error = Failure("cannot write the journal", path, errno);
        return false;
      }
    }
  }
  return true;
}

bool BatchJournalWriter::Append(const BatchJournalLine& line, std::string* error) {
  // Needs a successful Open first: while fd_ is still -1, the first write fails and an error is
  // returned.
  const std::string text = FormatBatchJournalLine(line) + "\n";
  // One write, so that runs appending to the same journal never interleave within a line.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    // A write interrupted by a signal is retried, and a short write continues from where it
    // stopped.
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes makes no progress and is reported as ENOSPC.
    if (n <= 0) {
      *error = Failure("cannot write the journal", path_, n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The line is flushed before true is returned, so a line once reported as written survives a
  // crash.
  if (::fsync(fd_) != 0) {
    *error = Failure("cannot write the journal", path_, errno);
    return false;
  }
  return true;
}

ShardedBatch::ShardedBatch(std::string inputFolder, std::string outputFolder, BatchShard shard,
                           std::string options)
    : inputFolder_(std::move(inputFolder)),
      outputFolder_(std::move(outputFolder)),
      shard_(shard),
      options_(std::move(options)) {}

// The hooks capture this and `runner` by reference, so both must outlive every call the runner
// makes to them.
BatchRunHooks ShardedBatch::Hooks(BatchRunner& runner) {
  BatchRunHooks hooks;
  hooks.chooseRows = [this](std::vector<BatchRow>& rows) { ChooseRows(rows); };
  hooks.rowStarting = [this](const BatchRow& row, const std::string& inputPath) {
    RowStarting(row, inputPath);
  };
  hooks.rowFinished = [this, &runner](const BatchRow& row, const BatchCounters& counted) {
    RowFinished(row, counted, runner);
  };
  return hooks;
}

void ShardedBatch::ChooseRows(std::vector<BatchRow>& rows) {
  // The journal is opened before the journals are read, so this shard's own file exists, perhaps
  // empty, and its old lines are read with the rest.
  sameFolder_ = SameBatchFolder(inputFolder_, outputFolder_);
  // Counts every listed row, before the shard filter.
  listed_ = static_cast<int>(rows.size());
  // If the journal cannot be opened, no row is run, and error() says why.
  if (!writer_.Open(BatchJournalPath(outputFolder_, shard_), &error_)) {
    rows.clear();
    return;
  }
  const BatchJournals journals = ReadBatchJournals(outputFolder_);
  const BatchJournalIndex index(journals.lines);
  std::vector<BatchRow> chosen;
  for (BatchRow& row : rows) {
    // Rows of other shards are dropped without being counted.
    if (BatchShardOf(row.fileName, shard_.count) != shard_.index) continue;
    ++inShard_;
    // The fingerprint options_ is always given, so a line from a run with other settings never
    // counts as finished.
    if (index.FinishedLine(row.fileName, BatchFilePath(inputFolder_, row.fileName), options_,
                           sameFolder_)) {
      ++doneBefore_;
      continue;
    }
    chosen.push_back(std::move(row));
  }
  rows = std::move(chosen);
}

void ShardedBatch::RowStarting(const BatchRow& row, const std::string& inputPath) {
  // Read before anything is written: with equal folders the result may replace the input.
  const std::optional<BatchFileIdentity> identity = IdentifyBatchFile(inputPath);
  // The identity is computed outside the lock, so several inputs can be read and checked at once;
  // only the map update is locked.
  const std::lock_guard<std::mutex> lock(mutex_);
  // When the input cannot be identified, any entry left from an earlier start of the same name is
  // erased, so RowFinished writes no line for it.
  if (identity)
    started_[row.fileName] = *identity;
  else
    started_.erase(row.fileName);
}

void ShardedBatch::RowFinished(const BatchRow& row, const BatchCounters& counted,
                               BatchRunner& runner) {
  BatchJournalLine line;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = started_.find(row.fileName);
    // An input that could not be read to its end has no identity to record: it is done again.
    if (it == started_.end()) return;
    line.input = it->second;
    started_.erase(it);
  }
  line.file = row.fileName;
  line.options = options_;
  line.inPlace = sameFolder_;
  // An empty written path means there is no output file; output then stays empty and is written as
  // null.
  if (!row.written.empty()) {
    const std::optional<BatchFileIdentity> written = IdentifyBatchFile(row.written);
    // A written file that cannot be identified leaves no line, so its input is done again on the
    // next run.
    if (!written) return;
    line.output = RelativeTo(outputFolder_, row.written);
    line.written = *written;
    // The rename (and the removal of a replaced input) reaches the disk before the line does.
    SyncFolder(outputFolder_);
  }
  line.resize = row.resize;
  line.converter = row.converter;
  line.sim = row.sim;
  line.newSize = row.newSize;
  line.error = row.error;
  line.errorDetail = row.errorDetail;
  line.counted = counted;
  // Seconds come from std::time. The lock is taken again only for the error check and the write,
  // so lines from different threads never interleave.
  line.time = static_cast<int64_t>(std::time(nullptr));
  const std::lock_guard<std::mutex> lock(mutex_);
  // The first failed append sets error_, so later rows write nothing and only that first failure
  // asks the runner to stop.
  if (!error_.empty()) return;
  if (!writer_.Append(line, &error_)) runner.RequestStop();
}

}  // namespace pelmora::cli
