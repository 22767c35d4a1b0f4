/*
 * Decides whether an input file is already done by looking up journal lines by input name and, in
 * equal folders, by the name of the output they wrote. FinishedLine checks the file on disk
 * against each candidate line through LazyIdentity, which reads the size once and computes the CRC
 * at most once per call, however many lines share the name.
 */
#include "batch/batch_journal_index.h"

#include "batch/batch_list.h"
#include "platform/file_crc32.h"
#include "platform/file_util.h"

namespace pelmora {

namespace {

// A file's identity read only as far as a comparison needs it: the size first, the CRC once.
class LazyIdentity {
 public:
  // The size is read at construction; a file that cannot be sized counts as absent and never
  // matches.
  explicit LazyIdentity(std::string path) : path_(std::move(path)), size_(FileSizeOf(path_)) {}
  bool Exists() const { return size_.has_value(); }
  bool Is(const BatchFileIdentity& identity) {
    if (!size_ || *size_ != identity.size) return false;
    if (!crc_) crc_ = FileCrc32(path_);
    return *crc_ && **crc_ == identity.crc32;
  }

 private:
  std::string path_;
  std::optional<int64_t> size_;
  // Outer empty means the CRC is not computed yet; inner empty means computing it failed, and
  // every later comparison then fails without a retry.
  std::optional<std::optional<uint32_t>> crc_;
};

}  // namespace

BatchJournalIndex::BatchJournalIndex(const std::vector<BatchJournalLine>& lines,
                                     std::string outputFolder)
    : outputFolder_(std::move(outputFolder)) {
  for (const BatchJournalLine& line : lines) {
    byInput_.emplace(line.file, &line);
    if (line.inPlace && line.output) byOutput_.emplace(*line.output, &line);
  }
}

bool BatchJournalIndex::OutputIntact(const BatchJournalLine& line) const {
  return !line.output || LazyIdentity(BatchFilePath(outputFolder_, *line.output)).Is(line.written);
}

const BatchJournalLine* BatchJournalIndex::FinishedLine(const std::string& name,
                                                        const std::string& path,
                                                        const std::optional<std::string>& options,
                                                        bool sameFolder) const {
  LazyIdentity file(path);
  if (!file.Exists()) return nullptr;
  const BatchJournalLine* found = nullptr;
  // The last matching line is the latest word on the file.
  for (auto [it, end] = byInput_.equal_range(name); it != end; ++it) {
    const BatchJournalLine& line = *it->second;
    if ((!options || line.options == *options) && file.Is(line.input) && OutputIntact(line))
      found = &line;
  }
  if (found || !sameFolder) return found;
  // Reached only without an input match; the identity compared is the one the line wrote, so no
  // separate OutputIntact check is needed.
  for (auto [it, end] = byOutput_.equal_range(name); it != end; ++it)
    if (file.Is(it->second->written)) found = it->second;
  return found;
}

}  // namespace pelmora
