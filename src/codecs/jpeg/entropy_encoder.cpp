/*
 * Huffman-encodes one scan of quantised zigzag-order blocks. RunScan walks the blocks once through
 * a sink: Counter only adds to each coder's symbol frequencies, while Emitter writes codes and
 * extra bits to a BitWriter. Both sinks see the same symbols in the same order, so a counting pass
 * yields the frequencies of exactly what the writing pass sends. Each component's predictor,
 * end-of-band run and band limits are reset at the start of the scan. Pending end-of-band runs and
 * their buffered correction bits are sent before a new coefficient, at the 0x7FFF cap, and at the
 * end of the scan.
 */
#include "codecs/jpeg/entropy_encoder.h"

#include <bit>
#include <cstdlib>

#include "base/error_codes.h"
#include "codecs/jpeg/jpeg_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace pelmora::jpeg {

namespace {

inline int BitLength(uint32_t v) { return v ? 32 - std::countl_zero(v) : 0; }

// Counting sink: every symbol adds one to its coder's frequency; bits go nowhere.
struct Counter {
  void Symbol(TpelHuffmanJPEG& coder, int symbol, uint32_t = 0, int = 0) {
    ++coder.Frequencies[static_cast<size_t>(symbol)];
  }
  void Bits(uint32_t, int) {}
  bool failed = false;
};

// Emitting sink: a symbol's code followed by its extra bits, in one write.
struct Emitter {
  BitWriter& writer;
  bool failed = false;
  // Code and extra bits go out as one field: code 101 of length 3 with the 2 extra bits 10 is
  // written as 10110 in 5 bits. With extraBits 0 the mask is 0, so extra is dropped.
  void Symbol(TpelHuffmanJPEG& coder, int symbol, uint32_t extra = 0, int extraBits = 0) {
    const int length = coder.CodeLengths[static_cast<size_t>(symbol)];
    if (length == 0) {
      failed = true;  // no code for this symbol
      return;
    }
    const uint32_t code = coder.Codes[static_cast<size_t>(symbol)];
    writer.Put((code << extraBits) | (extra & ((1u << extraBits) - 1)), length + extraBits);
  }
  void Bits(uint32_t value, int n) {
    if (n) writer.Put(value, n);
  }
};

// Magnitude category and extra bits of a value (negative values send value - 1).
inline void Category(int v, int& nbits, uint32_t& bits) {
  // For negative v, the low nbits bits of v - 1 are the ones' complement of the magnitude. For
  // example, v = -3 gives nbits 2 and low bits 00, v = 3 gives 11, and v = 0 gives nbits 0.
  const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
  nbits = BitLength(magnitude);
  bits = static_cast<uint32_t>(v < 0 ? v - 1 : v);
}

// Bit k set when coefficient k (zigzag order) is not zero.
inline uint64_t NonZeroMask(const int16_t* block) {
#if defined(__x86_64__) || defined(__i386__)
  // Each 16-bit compare gives 0xFFFF for a zero coefficient. packs narrows the eight results to
  // bytes, and the low 8 bits of movemask then mark coefficients 8i to 8i + 7.
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int i = 0; i < 8; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    const __m128i eq = _mm_cmpeq_epi16(v, zero);
    zeros |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(eq, eq)) & 0xFF) << (8 * i);
  }
  return ~zeros;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k)
    if (block[k]) mask |= uint64_t{1} << k;
  return mask;
#endif
}

// Blocks are in zigzag order (the writer stores them so).
template <class Sink>
void EncodeSequential(const int16_t* block, TpelJPEGComponent& c, Sink& sink) {
  const int dc = block[0];
  int nbits;
  uint32_t bits;
  Category(dc - c.DcPredictor, nbits, bits);
  c.DcPredictor = dc;
  sink.Symbol(*c.DcCoder, nbits, bits, nbits);
  // Bit 0 (DC) is cleared, so only AC positions are walked, lowest first, with one set bit cleared
  // each round.
  uint64_t mask = NonZeroMask(block) & ~uint64_t{1};
  int last = 0;
  while (mask) {
    const int k = std::countr_zero(mask);
    mask &= mask - 1;
    // run is the number of zeros since the previous coefficient; each 16 of them need one ZRL
    // (0xF0). For example, last 0 and k 20 give run 19, which sends one ZRL and then run 3.
    int run = k - last - 1;
    while (run > 15) {
      sink.Symbol(*c.AcCoder, 0xF0);
      run -= 16;
    }
    Category(block[k], nbits, bits);
    sink.Symbol(*c.AcCoder, (run << 4) + nbits, bits, nbits);
    last = k;
  }
  // An end of block is sent only when the last non-zero coefficient is before position 63.
  if (last < 63) sink.Symbol(*c.AcCoder, 0x00);
}

template <class Sink>
void EncodeDcFirst(const int16_t* block, TpelJPEGComponent& c, Sink& sink) {
  const int value = block[0] >> c.Al;  // arithmetic shift
  int nbits;
  uint32_t bits;
  Category(value - c.DcPredictor, nbits, bits);
  c.DcPredictor = value;
  sink.Symbol(*c.DcCoder, nbits, bits, nbits);
}

template <class Sink>
void EncodeDcRefine(const int16_t* block, TpelJPEGComponent& c, Sink& sink) {
  // Sends bit Al of the coefficient; for example, -5 with Al 1 gives -3, whose low bit is 1.
  sink.Bits(static_cast<uint32_t>(block[0] >> c.Al) & 1, 1);
}

// Sends the pending end-of-band run (and the correction bits buffered with it).
template <class Sink>
void FlushEobRun(TpelJPEGComponent& c, Sink& sink, std::vector<uint8_t>& pendingBits) {
  if (c.EobRun > 0) {
    // EOBn: the symbol's high nibble is one less than the run's bit length, and the extra bits are
    // the run below its leading 1. For example, EobRun 5 gives symbol 0x20 with bits 01, which
    // DecodeAcFirst reads back as 4 + 1.
    const int nbits = BitLength(c.EobRun) - 1;
    sink.Symbol(*c.AcCoder, nbits << 4, c.EobRun, nbits);
    c.EobRun = 0;
  }
  for (uint8_t b : pendingBits) sink.Bits(b, 1);
  pendingBits.clear();
}

template <class Sink>
void EncodeAcFirst(const int16_t* block, TpelJPEGComponent& c, Sink& sink,
                   std::vector<uint8_t>& pending) {
  int run = 0;
  for (int k = c.Ss; k <= c.Se; ++k) {
    int v = block[k];
    // Truncates toward zero, unlike the DC point transform: -3 with Al 1 gives -1, where -3 >> 1
    // would give -2.
    v = v < 0 ? -((-v) >> c.Al) : v >> c.Al;  // divide by 2^Al, truncating toward zero
    if (v == 0) {
      ++run;
      continue;
    }
    // A non-zero coefficient ends the pending run of empty blocks, so that run must be sent before
    // the coefficient's code.
    FlushEobRun(c, sink, pending);
    while (run > 15) {
      sink.Symbol(*c.AcCoder, 0xF0);
      run -= 16;
    }
    int nbits;
    uint32_t bits;
    Category(v, nbits, bits);
    sink.Symbol(*c.AcCoder, (run << 4) + nbits, bits, nbits);
    run = 0;
  }
  // When only zeros remain, the block joins the end-of-band run instead of sending its own end of
  // band.
  if (run > 0) {
    ++c.EobRun;
    if (c.EobRun == 0x7FFF) FlushEobRun(c, sink, pending);
  }
}

template <class Sink>
void EncodeAcRefine(const int16_t* block, TpelJPEGComponent& c, Sink& sink,
                    std::vector<uint8_t>& pending, std::vector<uint8_t>& blockBits) {
  int absolute[64];
  int eob = 0;  // last position that becomes non-zero in this scan
  for (int k = c.Ss; k <= c.Se; ++k) {
    const int v = block[k];
    // After the shift, an absolute value of exactly 1 marks a coefficient that first becomes
    // non-zero in this scan; larger values were already non-zero. eob keeps the last such
    // position.
    absolute[k] = (v < 0 ? -v : v) >> c.Al;
    if (absolute[k] == 1) eob = k;
  }
  int run = 0;
  blockBits.clear();
  for (int k = c.Ss; k <= c.Se; ++k) {
    const int a = absolute[k];
    if (a == 0) {
      ++run;
      continue;
    }
    // A ZRL is sent only while a newly non-zero coefficient still follows; zeros after the last
    // one are left to the end of band. The correction bits gathered so far follow the ZRL.
    while (run > 15 && k <= eob) {
      FlushEobRun(c, sink, pending);
      sink.Symbol(*c.AcCoder, 0xF0);
      run -= 16;
      for (uint8_t b : blockBits) sink.Bits(b, 1);
      blockBits.clear();
    }
    if (a > 1) {
      // Only bit Al of an older coefficient is sent, after the next symbol, which is where
      // DecodeAcRefine reads it while skipping.
      blockBits.push_back(static_cast<uint8_t>(a & 1));  // correction bit of an older value
      continue;
    }
    FlushEobRun(c, sink, pending);
    // The sign bit is 1 for positive and 0 for negative, matching how DecodeAcRefine reads it.
    const uint32_t sign = block[k] < 0 ? 0 : 1;
    sink.Symbol(*c.AcCoder, (run << 4) + 1, sign, 1);
    for (uint8_t b : blockBits) sink.Bits(b, 1);
    blockBits.clear();
    run = 0;
  }
  if (run > 0 || !blockBits.empty()) {
    ++c.EobRun;
    // The block's unsent correction bits wait in pending and go out after the EOBn symbol that
    // covers this block.
    pending.insert(pending.end(), blockBits.begin(), blockBits.end());
    blockBits.clear();
    if (c.EobRun == 0x7FFF) FlushEobRun(c, sink, pending);
  }
}

template <class Sink>
void RunScan(const ScanSpec& scan, Sink& sink, BitWriter* writer) {
  enum class Kind { Sequential, DcFirst, DcRefine, AcFirst, AcRefine };
  Kind kind = Kind::Sequential;
  if (scan.progressive) {
    // ss 0 marks a DC scan; ah 0 marks a first scan, and any other ah a refinement.
    if (scan.ss == 0)
      kind = scan.ah == 0 ? Kind::DcFirst : Kind::DcRefine;
    else
      kind = scan.ah == 0 ? Kind::AcFirst : Kind::AcRefine;
  }
  for (TpelJPEGComponent* c : scan.components) {
    c->DcPredictor = 0;
    c->EobRun = 0;
    c->Ss = scan.ss;
    c->Se = scan.se;
    c->Ah = scan.ah;
    c->Al = scan.al;
  }
  std::vector<uint8_t> pending, blockBits;
  auto encode = [&](TpelJPEGComponent& c, const int16_t* block) {
    switch (kind) {
      case Kind::Sequential: EncodeSequential(block, c, sink); break;
      case Kind::DcFirst: EncodeDcFirst(block, c, sink); break;
      case Kind::DcRefine: EncodeDcRefine(block, c, sink); break;
      case Kind::AcFirst: EncodeAcFirst(block, c, sink, pending); break;
      case Kind::AcRefine: EncodeAcRefine(block, c, sink, pending, blockBits); break;
    }
  };
  if (scan.components.size() > 1) {
    const TpelJPEGComponent& first = *scan.components[0];
    // Interleaved scans go MCU by MCU, visiting each component's V x H blocks in raster order
    // within every MCU.
    for (int mr = 0; mr < first.McuRows; ++mr) {
      for (int mc = 0; mc < first.McuColumns; ++mc) {
        if (writer) writer->Reserve(4096);
        for (TpelJPEGComponent* c : scan.components)
          for (int v = 0; v < c->V; ++v)
            for (int h = 0; h < c->H; ++h) encode(*c, c->Block(mr * c->V + v, mc * c->H + h));
      }
    }
  } else {
    TpelJPEGComponent& c = *scan.components[0];
    for (int r = 0; r < c.OwnBlockRows; ++r) {
      // The reservation grows with the row: 600 per block plus 4096, so a row of 100 blocks
      // reserves 64096.
      if (writer) writer->Reserve(static_cast<size_t>(c.OwnBlockColumns) * 600 + 4096);
      for (int col = 0; col < c.OwnBlockColumns; ++col) encode(c, c.Block(r, col));
    }
  }
  // Sends the end-of-band runs still open when the scan ends.
  for (TpelJPEGComponent* c : scan.components) FlushEobRun(*c, sink, pending);
}

}  // namespace

ErrorCode EncodeScan(const ScanSpec& scan, BitWriter* writer) {
  if (scan.components.empty()) return ecNone;
  if (writer) {
    Emitter sink{*writer};
    RunScan(scan, sink, writer);
    writer->Flush();
    return sink.failed ? ecException : ecNone;
  }
  // With no writer this is a counting pass only; the frequencies add to whatever the coders
  // already hold.
  Counter sink;
  RunScan(scan, sink, nullptr);
  return ecNone;
}

}  // namespace pelmora::jpeg
