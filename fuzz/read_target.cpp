// Reader target: feeds arbitrary bytes to the readers of one format family through the format
// manager, each reader from the start of the same stream. The build gives the family's format
// codes in FUZZ_FORMATS.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/format_manager.h"
#include "platform/stream.h"

namespace {

using namespace pelmora;
constexpr ImageFileFormat kFormats[] = {FUZZ_FORMATS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const ImageFileFormat format : kFormats) {
    pelmora::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    pelmora::TpelImageFileMgr manager;
    auto dib = manager.LoadFromStream(&stream, format);
    if (!dib) continue;
    // Touch the result so that a wrong size shows up under AddressSanitizer.
    uint8_t sum = 0;
    for (size_t i = 0; i < dib->bits.size(); i += 4096)
      sum = static_cast<uint8_t>(sum ^ dib->bits[i]);
    if (!dib->bits.empty()) sum = static_cast<uint8_t>(sum ^ dib->bits.back());
    volatile uint8_t sink = sum;
    (void)sink;
  }
  return 0;
}
