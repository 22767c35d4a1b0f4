/*
 * Computes a batch file's identity, its byte size and CRC-32, from a file on disk or from bytes in
 * memory, so both compare equal for the same content.
 */
#include "batch/batch_file_identity.h"

#include <span>

#include "platform/crc32.h"
#include "platform/file_crc32.h"
#include "platform/file_util.h"

namespace pelmora {

std::optional<BatchFileIdentity> IdentifyBatchFile(const std::string& path) {
  const std::optional<int64_t> size = FileSizeOf(path);
  if (!size) return std::nullopt;
  // Either step failing gives no identity at all.
  const std::optional<uint32_t> crc = FileCrc32(path);
  if (!crc) return std::nullopt;
  return BatchFileIdentity{*size, *crc};
}

BatchFileIdentity IdentifyBatchBytes(std::string_view bytes) {
  return {static_cast<int64_t>(bytes.size()),
          Crc32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size()))};
}

}  // namespace pelmora
