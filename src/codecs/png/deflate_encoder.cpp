/*
 * Drives the zlib stream. It picks settings from the quality, writes the two-byte header, and
 * fills blocks greedily from the match finder, writing each one when full or at the end of input.
 * It closes with the big-endian Adler-32 of the input.
 */
#include "codecs/png/deflate_encoder.h"

#include <memory>
#include <new>

#include "base/error_codes.h"
#include "codecs/png/block_coder.h"
#include "codecs/png/deflate_bit_writer.h"
#include "codecs/png/match_finder.h"

namespace pelmora::png {

DeflateSettings SettingsForQuality(int quality) {
  DeflateSettings s{};
  if (quality <= 25) {
    s.level = 0;
    s.chainLimit = 1;
  } else if (quality <= 50) {
    s.level = 1;
    s.chainLimit = 64;
  } else if (quality <= 75) {
    s.level = 2;
    s.chainLimit = 128;
  } else {
    s.level = 3;
    s.chainLimit = 32767;
  }
  // FLG holds FLEVEL in its top two bits plus a check value that makes CMF*256+FLG a multiple of
  // 31. For level 1, (0x7800+64) mod 31 is 1, so FLG is 64+30 = 94.
  s.flg = static_cast<uint8_t>(s.level * 64 + (31 - (0x7800 + s.level * 64) % 31));
  return s;
}

ErrorCode DeflateStream(int quality, DeflateSource& source, DeflateSink& sink) {
  const DeflateSettings settings = SettingsForQuality(quality);
  TpelMatchFinder finder(settings.chainLimit, source);
  std::unique_ptr<TpelBlockCoder> block;
  try {
    block = std::make_unique<TpelBlockCoder>();
  } catch (const std::bad_alloc&) {
    return ecNoMemory;
  }
  if (!finder.Init()) return ecNoMemory;
  DeflateBitWriter out(sink);
  out.Put(0x78, 8);
  out.Put(settings.flg, 8);
  bool more = true;
  while (more) {
    block->Clear();
    finder.StartBlock();
    while (!block->Full() && !finder.AtEnd()) {
      const TpelMatchFinder::Match m = finder.Find();
      // Greedy: any match of three or more is taken at once; otherwise the current byte is
      // emitted.
      if (m.length >= 3) {
        block->AddMatch(m.length, m.distance);
        finder.Advance(m.length);
      } else {
        block->AddLiteral(finder.CurrentByte());
        finder.Advance(1);
      }
    }
    // A block is final exactly when the input has run out, so empty input still yields one final
    // block holding only the end-of-block symbol.
    more = !finder.AtEnd();
    if (const ErrorCode status = block->Write(!more, out)) return status;
  }
  out.AlignToByte();
  const uint32_t adler = finder.Adler();
  for (int shift = 24; shift >= 0; shift -= 8) out.Put((adler >> shift) & 0xFF, 8);
  out.Flush();
  return ecNone;
}

}  // namespace pelmora::png
