// Feeds arbitrary bytes to every reader through the format manager, as a stream read with
// "try every reader" does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/format_manager.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelmora::MemoryStream stream(std::vector<uint8_t>(data, data + size));
  pelmora::TpelImageFileMgr manager;
  auto dib = manager.LoadFromStream(&stream, pelmora::ffByExtension);
  if (dib) {
    // Touch the result so that a wrong size shows up under AddressSanitizer.
    uint8_t sum = 0;
    for (size_t i = 0; i < dib->bits.size(); i += 4096) sum = static_cast<uint8_t>(sum ^ dib->bits[i]);
    volatile uint8_t sink = sum;
    (void)sink;
  }
  return 0;
}
