/*
 * Implements the two streams. MemoryStream keeps its bytes in a vector with a position that may
 * sit past the end, so a write there grows the vector and leaves the gap filled with zeros.
 * FileStream wraps a POSIX descriptor and keeps its own position, moving bytes with pread/pwrite
 * at that offset, so the descriptor's offset is never used. Both report failure as a short count.
 * LoadFromFile and SaveToFile go through FileStream, so a memory stream can be filled from a path
 * or written to one.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

namespace pelmora {

// Returns 0 at or past the end, which Seek allows; otherwise it copies at most the bytes left,
// e.g. a request for 10 at position 8 of a 12-byte stream moves 4.
int64_t MemoryStream::Read(void* destination, int64_t count) {
  if (count <= 0 || position_ >= Size()) return 0;
  const int64_t n = std::min(count, Size() - position_);
  std::memcpy(destination, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// The vector grows to the write's end before copying, so a write after a Seek past the end leaves
// the gap zero-filled by resize; a failed allocation returns 0 with data and position unchanged.
int64_t MemoryStream::Write(const void* source, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  try {
    if (end > Size()) data_.resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  std::memcpy(data_.data() + position_, source, static_cast<size_t>(count));
  position_ = end;
  return count;
}

// Any non-negative position is accepted, even one beyond Size(); Read there returns 0 and Write
// extends the data.
bool MemoryStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

void MemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

// Reads into a separate vector and moves it in only once the whole file has arrived, so on any
// failure the stream keeps its old bytes and position.
bool MemoryStream::LoadFromFile(const std::string& path) {
  FileStream file;
  if (!file.Open(path, FileStream::Mode::Read)) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (file.Read(data.data(), size) != size) return false;
  data_ = std::move(data);
  position_ = 0;
  return true;
}

// Create truncates an existing file; true only when all Size() bytes were written.
bool MemoryStream::SaveToFile(const std::string& path) const {
  FileStream file;
  if (!file.Open(path, FileStream::Mode::Create)) return false;
  return file.Write(data_.data(), Size()) == Size();
}

FileStream::~FileStream() { Close(); }

// Closes any earlier file first, so a failed Open leaves the stream closed. Mode 0644 applies only
// when Create makes a new file. A directory can be opened read-only on POSIX, so fstat is checked
// to refuse it.
bool FileStream::Open(const std::string& path, Mode mode) {
  Close();
  int flags = O_RDONLY;
  if (mode == Mode::Create) flags = O_RDWR | O_CREAT | O_TRUNC;
  if (mode == Mode::ReadWrite) flags = O_RDWR;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return false;
  }
  position_ = 0;
  return true;
}

void FileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
}

double FileStream::ModifiedTime() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

int64_t FileStream::Read(void* destination, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  int64_t done = 0;
  while (done < count) {
    // Each pread is made at position_ + done, so the descriptor's offset is never touched; EINTR
    // retries, while end of file (0) or an error ends the loop with the bytes read so far.
    const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  // The position advances only by what was actually moved, so after a short read it sits just past
  // the last byte read.
  position_ += done;
  return done;
}

int64_t FileStream::Write(const void* source, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(source);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, static_cast<size_t>(count - done), position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  position_ += done;
  return done;
}

// Seeking past the end is allowed; a pwrite there extends the file.
bool FileStream::Seek(int64_t position) {
  if (fd_ < 0 || position < 0) return false;
  position_ = position;
  return true;
}

// Asks fstat each time, so the size reflects writes made through this stream; 0 when the stream is
// closed or fstat fails.
int64_t FileStream::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

}  // namespace pelmora
