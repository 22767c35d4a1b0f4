/*
 * Decodes the Huffman-coded coefficients of one block per call into a natural-order int16 block,
 * using the component's DC and AC coders. Each call carries state on to the next block of the same
 * component: the DC predictor and, in progressive AC scans, the count of remaining end-of-band
 * blocks. The sequential path zeroes the block and uses unchecked reads after Ensure32. The
 * progressive paths add to a block kept from earlier scans and use the checked reads. Positions k
 * count in zigzag order and are mapped through kZigzagToNatural.
 */
#include "codecs/jpeg/entropy_decoder.h"

#include <cstring>

#include "base/error_codes.h"
#include "codecs/jpeg/jpeg_tables.h"

namespace pelmora::jpeg {

namespace {
// 32-bit predictor arithmetic that wraps instead of overflowing on hostile data.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int16_t Shifted(int32_t v, int al) {
  // Shifting as unsigned avoids the undefined left shift of a negative value; the result is then
  // cut to 16 bits.
  return static_cast<int16_t>(static_cast<uint32_t>(v) << al);
}
}  // namespace

ErrorCode DecodeSequentialBlock(BitReader& bits, TpelJPEGComponent& c, int16_t* block) {
  std::memset(block, 0, 64 * sizeof(int16_t));
  bits.Ensure32();
  const int s = bits.DecodeUnchecked(*c.DcCoder);
  if (s < 0) return ecDecompressionError;
  if (s > 16) return ecException;
  // The decoded difference adds to the running predictor; for example, predictor 100 and
  // difference -3 give a DC of 97.
  c.DcPredictor = WrapAdd(c.DcPredictor, bits.ReceiveUnchecked(s));
  block[0] = static_cast<int16_t>(c.DcPredictor);
  const TpelHuffmanJPEG& ac = *c.AcCoder;
  for (int k = 1; k < 64;) {
    bits.Ensure32();
    const int rs = bits.DecodeUnchecked(ac);
    if (rs < 0) return ecDecompressionError;
    // The high nibble is the zero run before the value and the low nibble is its bit size. Size 0
    // with run 15 skips 16 zeros; any other size-0 code ends the block.
    const int run = rs >> 4, size = rs & 15;
    if (size) {
      k += run;
      if (k > 63) return ecException;  // "Value out of range"
      block[kZigzagToNatural[k]] = static_cast<int16_t>(bits.ReceiveUnchecked(size));
      ++k;
    } else if (run == 15) {
      // This loop has no increment, so all 16 skipped positions are added here. DecodeAcFirst adds
      // 15 because its loop adds the sixteenth.
      k += 16;
    } else {
      break;
    }
  }
  return ecNone;
}

ErrorCode DecodeDcFirst(BitReader& bits, TpelJPEGComponent& c, int16_t* block) {
  const int s = bits.Decode(*c.DcCoder);
  if (s < 0) return ecDecompressionError;
  if (s > 16) return ecException;
  c.DcPredictor = WrapAdd(c.DcPredictor, bits.Receive(s));
  block[0] = Shifted(c.DcPredictor, c.Al);
  return ecNone;
}

ErrorCode DecodeDcRefine(BitReader& bits, TpelJPEGComponent& c, int16_t* block) {
  if (bits.GetBit()) block[0] = static_cast<int16_t>(block[0] | (1 << c.Al));
  return ecNone;
}

ErrorCode DecodeAcFirst(BitReader& bits, TpelJPEGComponent& c, int16_t* block) {
  if (c.EobRun > 0) {
    --c.EobRun;
    return ecNone;
  }
  const TpelHuffmanJPEG& ac = *c.AcCoder;
  for (int k = c.Ss; k <= c.Se; ++k) {
    const int rs = bits.Decode(ac);
    if (rs < 0) return ecDecompressionError;
    const int run = rs >> 4, size = rs & 15;
    if (size) {
      k += run;
      if (k > 63) return ecException;
      block[kZigzagToNatural[k]] = Shifted(bits.Receive(size), c.Al);
    } else if (run == 15) {
      k += 15;
    } else {
      // The end-of-band run counts blocks, this one included: 2^run plus run extra bits. For
      // example, run 2 with bits 01 gives 5, leaving 4 blocks to skip.
      c.EobRun = 1u << run;
      if (run) c.EobRun += bits.Get(run);
      --c.EobRun;
      break;
    }
  }
  return ecNone;
}

ErrorCode DecodeAcRefine(BitReader& bits, TpelJPEGComponent& c, int16_t* block) {
  const int p1 = 1 << c.Al;
  const int m1 = -p1;
  const TpelHuffmanJPEG& ac = *c.AcCoder;
  // Gives a previously non-zero coefficient its correction bit.
  auto refine = [&](int16_t& coef) {
    if (bits.GetBit() && (coef & p1) == 0)
      coef = static_cast<int16_t>(coef + (coef >= 0 ? p1 : m1));
  };
  int k = c.Ss;
  if (c.EobRun == 0) {
    for (; k <= c.Se; ++k) {
      const int rs = bits.Decode(ac);
      if (rs < 0) return ecDecompressionError;
      int run = rs >> 4;
      const int size = rs & 15;
      int value = 0;
      if (size) {
        // A newly non-zero coefficient is always of magnitude 1 here; its sign follows.
        value = bits.GetBit() ? p1 : m1;
      } else if (run != 15) {
        // The run is not decremented here, because the break falls into the band refinement below,
        // which also counts this block.
        c.EobRun = 1u << run;
        if (run) c.EobRun += bits.Get(run);
        break;
      }
      // Skip `run` zero coefficients, refining the non-zero ones on the way.
      while (k <= c.Se) {
        int16_t& coef = block[kZigzagToNatural[k]];
        if (coef != 0) {
          refine(coef);
        } else {
          // Stops on the zero that the new coefficient takes. For a ZRL (run 15, no value) it
          // stops on the sixteenth zero, which the loop's ++k then passes over.
          if (run == 0) break;
          --run;
        }
        ++k;
      }
      if (value && k <= 63) block[kZigzagToNatural[k]] = static_cast<int16_t>(value);
    }
  }
  if (c.EobRun > 0) {
    for (; k <= c.Se; ++k) {
      int16_t& coef = block[kZigzagToNatural[k]];
      if (coef != 0) refine(coef);
    }
    --c.EobRun;
  }
  return ecNone;
}

}  // namespace pelmora::jpeg
