/*
 * Names, reads and appends the per-shard journal files in the journal folder of an output folder.
 * ReadBatchJournals gathers the lines of every journal there. BatchJournalWriter opens one
 * journal, makes its folder if needed and holds an exclusive flock on it for the run. Each Append
 * then adds one line, followed by fsync, to the descriptor that Open left.
 */
#include "batch/batch_journal_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "base/user_messages.h"
#include "platform/file_util.h"
#include "platform/process_runner.h"

namespace pelmora {

namespace {

constexpr std::string_view kJournalPrefix = "shard-";
constexpr std::string_view kJournalSuffix = ".jsonl";

// An error of 0 adds no system text, only the action and the quoted path.
std::string Failure(const std::string& what, const std::string& path, int error) {
  return what + " " + Quoted(path) + (error != 0 ? ": " + SystemErrorText(error) : "");
}

bool IsJournalName(std::string_view name) {
  // The strict > rejects a bare "shard-.jsonl" with nothing between prefix and suffix.
  return name.size() > kJournalPrefix.size() + kJournalSuffix.size() &&
         name.substr(0, kJournalPrefix.size()) == kJournalPrefix &&
         name.substr(name.size() - kJournalSuffix.size()) == kJournalSuffix;
}

}  // namespace

void SyncBatchFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string BatchJournalPath(const std::string& outputFolder, const BatchShard& shard) {
  // Shard 2 of 4 gives <output>/<journal folder>/shard-2-of-4.jsonl.
  return WithTrailingSlash(outputFolder) + kBatchJournalFolder + "/" + std::string(kJournalPrefix) +
         std::to_string(shard.index) + "-of-" + std::to_string(shard.count) +
         std::string(kJournalSuffix);
}

BatchJournalRecords ReadBatchJournals(const std::string& outputFolder) {
  BatchJournalRecords result;
  const std::string folder = WithTrailingSlash(outputFolder) + kBatchJournalFolder;
  std::vector<std::string> names;
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir); dir) {
    while (const dirent* entry = ::readdir(dir.get()))
      if (IsJournalName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  // Sorting fixes the order of the lines regardless of readdir's order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::optional<std::string> text = ReadWholeFile(folder + "/" + name);
    // A journal that cannot be read is skipped and not counted.
    if (!text) continue;
    ++result.journals;
    size_t at = 0;
    while (at < text->size()) {
      size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      const std::string_view lineText(text->data() + at, end - at);
      // Empty lines, such as the newline Open adds after a torn line, count as neither read nor
      // unreadable.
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

BatchJournalWriter::OpenResult BatchJournalWriter::Open(const std::string& path, bool wait,
                                                        std::string* error) {
  Close();
  path_ = path;
  const std::string folder(path.substr(0, path.rfind('/')));
  // The parent is synced so that a newly made journal folder's entry persists.
  const std::string parent(folder.substr(0, folder.rfind('/')));
  if (!DirectoryExists(folder)) {
    // EEXIST is accepted, since another run may make the folder in between.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = Failure("cannot make the journal folder", folder, errno);
      return OpenResult::kFailed;
    }
    SyncBatchFolder(parent);
  }
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = Failure("cannot open the journal", path, errno);
    return OpenResult::kFailed;
  }
  SyncBatchFolder(folder);
  // The lock goes with the open file: a run killed in any way lets it go.
  int locked;
  // A signal interrupting flock retries it; without wait, a held lock fails at once with
  // EWOULDBLOCK.
  while ((locked = ::flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
  if (locked != 0) {
    const int lockError = errno;
    Close();
    if (lockError == EWOULDBLOCK) return OpenResult::kBusy;
    *error = Failure("cannot lock the journal", path, lockError);
    return OpenResult::kFailed;
  }
  struct stat st;
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    // Only the last byte is read; pread leaves the append position alone.
    if (::pread(fd_, &last, 1, st.st_size - 1) == 1 && last != '\n') {
      // A line cut short by a kill: it stays unreadable on its own line.
      if (::write(fd_, "\n", 1) != 1 || ::fsync(fd_) != 0) {
        *error = Failure("cannot write the journal", path, errno);
        Close();
        return OpenResult::kFailed;
      }
    }
  }
  return OpenResult::kOpen;
}

void BatchJournalWriter::Close() {
  if (fd_ >= 0) ::close(fd_);
  // -1 marks the writer closed, so Close can be called again.
  fd_ = -1;
}

bool BatchJournalWriter::Append(const BatchJournalLine& line, std::string* error) {
  const std::string text = FormatBatchJournalLine(line) + "\n";
  // One write: a kill leaves at most the last line torn.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is reported as ENOSPC, since errno tells nothing then.
    if (n <= 0) {
      *error = Failure("cannot write the journal", path_, n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Success is returned only after fsync, so a reported line is on the disk.
  if (::fsync(fd_) != 0) {
    *error = Failure("cannot write the journal", path_, errno);
    return false;
  }
  return true;
}

}  // namespace pelmora
