// Byte streams the codecs read from and write to: a growable memory stream (the analysis encodes
// every candidate into one) and a file stream. Reads and writes return the bytes moved; a short
// count is how a failure shows, never an exception.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelmora {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual int64_t Read(void* destination, int64_t count) = 0;
  virtual int64_t Write(const void* source, int64_t count) = 0;
  // Moves to an absolute position; false when the position is negative or cannot be reached.
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
};

class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  int64_t Read(void* destination, int64_t count) override;
  int64_t Write(const void* source, int64_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

  // Empties the stream and puts the position at 0.
  void Clear();
  std::span<const uint8_t> Data() const { return data_; }
  std::vector<uint8_t>& Bytes() { return data_; }
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

class FileStream final : public Stream {
 public:
  enum class Mode { Read, Create, ReadWrite };
  FileStream() = default;
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Read: existing file, read only. Create: create or truncate. ReadWrite: existing file.
  bool Open(const std::string& path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Last-write time of the open file as seconds since the Unix epoch (0 when unknown).
  double ModifiedTime() const;

  int64_t Read(void* destination, int64_t count) override;
  int64_t Write(const void* source, int64_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() const override { return position_; }
  int64_t Size() const override;

 private:
  int fd_ = -1;
  int64_t position_ = 0;
};

}  // namespace pelmora
