/*
 * Small file-system helpers over POSIX calls: existence and size checks through stat, folder
 * creation and file removal that accept a state already reached, path splitting on the last '/'
 * and '.', whole-file reading, and whole-file replacement through WriteFileSafely.
 */
#include "platform/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/safe_write.h"

namespace pelmora {

namespace {

bool StatOf(const std::string& path, struct stat& st) {
  // An empty path is refused without a system call; stat follows links, so the checks see a link's
  // target.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes; the loop resumes after them and retries a call a
    // signal interrupted.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return StatOf(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool RegularFileExists(const std::string& path) {
  struct stat st;
  return StatOf(path, st) && S_ISREG(st.st_mode);
}

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // A folder already present counts as created; a file of that name does not.
  return errno == EEXIST && DirectoryExists(path);
}

bool RemoveFile(const std::string& path) {
  if (path.empty()) return false;
  if (::unlink(path.c_str()) == 0) return true;
  // A file already missing counts as removed.
  return errno == ENOENT;
}

std::optional<int64_t> FileSizeOf(const std::string& path) {
  struct stat st;
  if (!StatOf(path, st) || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

std::string_view ExtractFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ExtractFileExt(std::string_view path) {
  const std::string_view name = ExtractFileName(path);
  // The extension includes its dot and comes from the name's last dot only: "a/b.tar.gz" gives
  // ".gz", and "a.b/c" gives nothing.
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  const std::string_view ext = ExtractFileExt(path);
  std::string out(path.substr(0, path.size() - ext.size()));
  out += extension;
  return out;
}

std::string WithTrailingSlash(std::string_view folder) {
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out != "/") out += '/';
  return out;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, TargetLink link) {
  const auto produce = [&](const std::string& scratch) {
    // O_EXCL makes the open fail rather than write into a file already at the scratch path.
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes);
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    // When the write failed, its errno is put back so that the close cannot replace it.
    errno = written ? errno : error;
    return written && closed;
  };
  return WriteFileSafely(path, produce, link);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    // The end of the data decides when reading stops, not the size fstat reports.
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace pelmora
