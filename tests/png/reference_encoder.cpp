/*
 * Builds expected outputs for the PNG writer tests: the filtered scanline stream of a Dib, a zlib
 * stream cut into IDAT-sized payloads, and bare Huffman code lengths. ReferenceFilteredStream puts
 * each row in PNG sample order, tries the filters and keeps the one with the most runs of equal
 * bytes. ReferenceDeflate drives an Encoder that pulls the data through a 512-entry lookahead ring
 * into a 32768-byte history, finds matches through per-hash node lists, and writes dynamic-Huffman
 * blocks. Each block counts symbol frequencies while it is tokenised, so the Coder tables can only
 * be built after DeflateBlock and before the block header and symbols are written.
 */
#include "reference_encoder.h"

#include <cstdlib>
#include <stdexcept>

namespace pelmora::test {

namespace {

// ---- Row filters and the writer's choice -------------------------------------------------

int Paeth(int a, int b, int c) {
  // Predicts from left a, above b and upper-left c, returning whichever lies nearest to a + b - c;
  // ties go to a, then b. Example: a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c is
  // returned.
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Row r from the top in PNG sample order.
std::vector<uint8_t> PngRow(const Dib& dib, int r, int& pixelBytes) {
  const uint8_t* s = dib.RowFromTop(r);
  const int w = dib.Width();
  std::vector<uint8_t> row;
  // 24-bit rows are stored blue, green, red and come out red, green, blue; 32-bit rows drop the
  // fourth stored byte and emit an alpha of 255. Any other depth copies the packed bytes, (w *
  // bits + 7) / 8 of them, with a filter distance of one byte.
  switch (dib.BitCount()) {
    case 24:
      pixelBytes = 3;
      for (int x = 0; x < w; ++x) {
        row.push_back(s[3 * x + 2]);
        row.push_back(s[3 * x + 1]);
        row.push_back(s[3 * x]);
      }
      break;
    case 32:
      pixelBytes = 4;
      for (int x = 0; x < w; ++x) {
        row.push_back(s[4 * x + 2]);
        row.push_back(s[4 * x + 1]);
        row.push_back(s[4 * x]);
        row.push_back(255);
      }
      break;
    default:
      pixelBytes = 1;
      row.assign(s, s + (w * dib.BitCount() + 7) / 8);
      break;
  }
  return row;
}

// Counts positions whose byte equals each of the four bytes before it, so a run of n equal bytes
// scores n - 4 for n of 5 or more, and a vector shorter than five bytes scores 0.
int CountRuns(const std::vector<uint8_t>& f) {
  int count = 0;
  for (size_t k = 4; k < f.size(); ++k)
    if (f[k - 4] == f[k] && f[k - 3] == f[k] && f[k - 2] == f[k] && f[k - 1] == f[k]) ++count;
  return count;
}

// ---- The deflate encoder, literally --------------------------------------------------------

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Extra bits per length code; the 2^extra lengths from each base reach the next base, which
// LengthCodeOf relies on.
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The largest distance each distance code covers, its base plus 2^extra minus 1; DistCodeOf
// returns the first code whose maximum reaches the distance.
constexpr int kDistMax[30] = {1,    2,    3,    4,    6,    8,    12,    16,    24,    32,
                              48,   64,   96,   128,  192,  256,  384,   512,   768,   1024,
                              1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576, 32768};
// The order in which the block header sends the 3-bit lengths of the code-length alphabet;
// WriteBlockHeader trims trailing zero lengths in this order.
constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

int LengthCodeOf(int length) {
  // The code whose base and extra bits cover the length; 258 has its own code 285.
  if (length == 258) return 285;
  // Example: length 12 falls in index 8 (base 11, one extra bit, covering 11 and 12), so the code
  // is 257 + 8 = 265.
  for (int c = 0; c < 28; ++c)
    if (length >= kLengthBase[c] && length < kLengthBase[c] + (1 << kLengthExtra[c]))
      return 257 + c;
  throw std::logic_error("bad length");
}

// Example: distance 5 passes the maxima 1, 2, 3 and 4 and stops at code 4 (maximum 6), whose base
// 5 leaves an extra value of 0. Distances start at 1.
int DistCodeOf(int distance) {
  int c = 0;
  while (kDistMax[c] < distance) ++c;
  return c;
}

// One Huffman alphabet: callers count into freq, then BuildOptimal fills length and bit-reversed
// code for symbols 0 to 287.
struct Coder {
  std::vector<uint32_t> freq = std::vector<uint32_t>(289, 0);
  std::vector<int> length = std::vector<int>(289, 0);
  std::vector<uint32_t> code = std::vector<uint32_t>(289, 0);
  // Set by BuildOptimal to 24 when no symbol has a nonzero frequency and to 0 after a successful
  // build.
  int status = 0;

  void Reset() {
    std::fill(freq.begin(), freq.end(), 0);
    std::fill(length.begin(), length.end(), 0);
    std::fill(code.begin(), code.end(), 0);
  }

  // T.81 Annex K.2 without a reserved symbol, K.3 limiting, Annex C codes, the exchange that
  // makes them canonical, the self-checks, and bit reversal.
  int BuildOptimal(int limit) {
    std::fill(length.begin(), length.end(), 0);
    std::fill(code.begin(), code.end(), 0);
    // Works on a 64-bit copy so merged weights cannot overflow, while freq keeps the original
    // counts for the checks below.
    std::vector<uint64_t> f(freq.begin(), freq.begin() + 288);
    std::vector<int> codesize(288, 0), others(288, -1);
    int used = 0;
    for (int i = 0; i < 288; ++i) used += f[i] != 0;
    for (;;) {
      int v1 = -1, v2 = -1;
      // Picks the two smallest nonzero weights; because of <= the later index wins ties, and v1
      // ends as the smallest.
      for (int i = 0; i < 288; ++i) {
        if (f[i] == 0) continue;
        if (v1 < 0 || f[i] <= f[v1]) {
          v2 = v1;
          v1 = i;
        } else if (v2 < 0 || f[i] <= f[v2]) {
          v2 = i;
        }
      }
      // Fewer than two nonzero weights remain, so all used symbols are in one tree.
      if (v2 < 0) break;
      // Folds v2 into v1 and adds one bit to every symbol on both chains; others then links the
      // end of v1's chain to v2 so later merges reach every member.
      f[v1] += f[v2];
      f[v2] = 0;
      ++codesize[v1];
      while (others[v1] >= 0) {
        v1 = others[v1];
        ++codesize[v1];
      }
      others[v1] = v2;
      ++codesize[v2];
      while (others[v2] >= 0) {
        v2 = others[v2];
        ++codesize[v2];
      }
    }
    // With no used symbol every length and code stays 0.
    if (used == 0) return status = 24;
    // With a single used symbol the merge loop never runs and its size would stay 0, so it gets a
    // one-bit code.
    if (used == 1)
      for (int i = 0; i < 288; ++i)
        if (freq[i]) codesize[i] = 1;
    std::vector<int> count(300, 0);
    for (int i = 0; i < 288; ++i) {
      // The limiting below starts at twice the limit; longer sizes are outside the procedure.
      if (codesize[i] > 2 * limit) throw std::domain_error("code size above twice the limit");
      if (codesize[i]) ++count[codesize[i]];
    }
    bool moved = false;
    // Shortens codes above the limit: two symbols of size i leave, one goes to i - 1, and one
    // symbol of the longest shorter size j becomes two of size j + 1, keeping the Kraft sum.
    // Example with limit 2 and sizes 1, 3, 3: i=3 and j=1 leave three symbols of size 2.
    for (int i = 2 * limit; i > limit; --i) {
      while (count[i] > 0) {
        int j = i - 2;
        while (j > 0 && count[j] == 0) --j;
        if (j == 0) throw std::domain_error("more symbols than codes of the limit");
        count[i] -= 2;
        count[i - 1] += 1;
        count[j + 1] += 2;
        count[j] -= 1;
        moved = true;
      }
    }
    int total = 0;
    for (int i = 1; i <= limit; ++i) total += count[i];
    if (total > 287) throw std::range_error("Too many Huffman codes are defined");
    // list orders symbols by unlimited code size, then by index, and sizes holds the limited sizes
    // ascending with a closing 0, so the k-th symbol of list gets the k-th size.
    std::vector<int> list;
    for (int size = 1; size <= 2 * limit - 1; ++size)
      for (int s = 0; s < 288; ++s)
        if (codesize[s] == size) list.push_back(s);
    std::vector<int> sizes;
    for (int size = 1; size <= limit; ++size)
      for (int k = 0; k < count[size]; ++k) sizes.push_back(size);
    sizes.push_back(0);
    std::vector<uint32_t> codes(sizes.size(), 0);
    {
      // Gives consecutive codes within a size and doubles the next code when the size grows.
      // Example: sizes 1, 2, 3, 3 give codes 0, 10, 110, 111.
      size_t k = 0;
      uint32_t c = 0;
      int si = sizes[0];
      for (;;) {
        while (sizes[k] == si) {
          codes[k] = c++;
          ++k;
        }
        if (sizes[k] == 0) break;
        do {
          c <<= 1;
          ++si;
        } while (sizes[k] != si);
      }
    }
    for (size_t k = 0; k < list.size() && k + 1 < sizes.size(); ++k) {
      if (sizes[k] > limit) throw std::range_error("An invalid Huffman code was generated");
      length[list[k]] = sizes[k];
      code[list[k]] = codes[k];
    }
    // After limiting, one length can hold symbols drawn from several unlimited sizes, so their
    // indices need not rise with their codes; this exchange sorts codes within each length by
    // symbol index, the order deflate decoders rebuild.
    if (moved) {
      for (int l = 0; l < 288; ++l)
        for (int m = l + 1; m < 288; ++m)
          if (length[l] && length[l] == length[m] && code[l] > code[m]) std::swap(code[l], code[m]);
    }
    // The checks throw when a used symbol lacks a length or a place in list, a symbol appears
    // twice, a length passes the limit, or two symbols of one length share a code.
    std::vector<int> seen(288, 0);
    for (int s : list) ++seen[s];
    for (int s = 0; s < 288; ++s) {
      if (freq[s] && !length[s]) throw std::range_error("Missing Huffman code size");
      if (seen[s] > 1) throw std::range_error("Duplicated Huffman value");
      if (freq[s] && !seen[s]) throw std::range_error("Missing Huffman value");
      if (length[s] > limit) throw std::range_error("Invalid Huffman range");
    }
    for (int a = 0; a < 288; ++a)
      for (int b = a + 1; b < 288; ++b)
        if (length[a] && length[a] == length[b] && code[a] == code[b])
          throw std::range_error("Duplicated Huffman code");
    // WriteBits sends the lowest bit first while deflate reads Huffman codes from their top bit,
    // so each code is reversed over its length. Example: length 3, code 110 becomes 011.
    for (int s = 0; s < 288; ++s) {
      uint32_t r = 0;
      for (int i = 0; i < length[s]; ++i) r |= ((code[s] >> i) & 1) << (length[s] - 1 - i);
      code[s] = r;
    }
    return status = 0;
  }
};

// A list entry: pos is the history position the node stands for; next and prev are node indices,
// or -1 at a list end.
struct Node {
  uint16_t pos = 0;
  int next = -1;
  int prev = -1;
};

class Encoder {
 public:
  // Quality picks the zlib level field and how many chain nodes FindMatch may visit: up to 25
  // gives level 0 and 1 node, up to 50 level 1 and 64, up to 75 level 2 and 128, above that level
  // 3 and 32767.
  Encoder(const std::vector<uint8_t>& data, int quality) : data_(data) {
    if (quality <= 25)
      level_ = 0, chainLimit_ = 1;
    else if (quality <= 50)
      level_ = 1, chainLimit_ = 64;
    else if (quality <= 75)
      level_ = 2, chainLimit_ = 128;
    else
      level_ = 3, chainLimit_ = 32767;
  }

  std::vector<std::vector<uint8_t>> Run() {
    // The header pair 0x78, flg must form a multiple of 31, with the level in the top two bits of
    // flg. Example: level 2 gives (0x7800 + 128) % 31 = 3, so flg = 128 + 28 = 156.
    const int flg = level_ * 64 + (31 - (0x7800 + level_ * 64) % 31);
    FillLookahead(512);
    WriteBits(0x78, 8);
    WriteBits(static_cast<uint32_t>(flg), 8);
    bool more;
    // Each pass resets the counts, tokenises one block while counting, then builds the codes that
    // the header and symbols need; the block after which no data remains is marked final.
    do {
      litLen_.Reset();
      dist_.Reset();
      more = DeflateBlock();
      litLen_.BuildOptimal(15);
      dist_.BuildOptimal(15);
      WriteBlockHeader(!more);
      WriteBlockSymbols();
    } while (more);
    // Pads the last deflate byte with zero bits so the Adler-32 checksum starts on a byte
    // boundary.
    FlushByte();
    const uint32_t adler = (s2_ << 16) | s1_;
    // Four bytes, most significant first, each sent least significant bit first.
    for (int shift = 24; shift >= 0; shift -= 8) WriteBits((adler >> shift) & 0xFF, 8);
    // WriteBits only flushes before a ninth bit, so the last checksum byte is still pending here.
    FlushByte();
    if (!chunk_.empty()) chunks_.push_back(chunk_);
    return chunks_;
  }

 private:
  // The stream is pulled byte by byte as the row reader would give it.
  void FillLookahead(int n) {
    // Refills the n slots just before lookaheadPos_, which are the ones the caller consumed; the
    // first call with 512 fills the whole ring, and adding 1024 keeps the index positive before
    // the mask.
    for (int k = 0; k < n; ++k) {
      if (endOfData_) return;
      const int slot = (lookaheadPos_ - n + k + 512 * 2) & 511;
      if (next_ < data_.size()) {
        lookahead_[slot] = data_[next_++];
        AdlerUpdate(static_cast<uint8_t>(lookahead_[slot]));
      } else {
        // -1 marks the end of the data; it never equals a history byte, so matches stop there, and
        // DeflateBlock stops when it reaches it.
        lookahead_[slot] = -1;
        endOfData_ = true;
      }
    }
  }

  void AdlerUpdate(uint8_t b) {
    // Adler-32 over every byte read, with s1 starting at 1 and s2 at 0, both kept modulo 65521.
    s1_ = (s1_ + b) % 65521;
    s2_ = (s2_ + s1_) % 65521;
  }

  int HashAt(int p) const {
    const int l0 = static_cast<uint16_t>(lookahead_[p & 511]);
    const int l1 = static_cast<uint16_t>(lookahead_[(p + 1) & 511]);
    const int l2 = static_cast<uint16_t>(lookahead_[(p + 2) & 511]);
    // Combines the low five bits of the three lookahead bytes starting at p.
    return (l0 & 31) | ((l1 & 31) << 5) | ((l2 & 31) * 20);
  }

  // Nodes 0..32767 are positions, 32768 + h are the heads.
  void ResetMatcher() {
    // Every position node starts unlinked; then positions 32767 down to 32510 are chained into the
    // list of hash 0 in descending order.
    for (int i = 0; i < 32768; ++i) nodes_[i] = Node{static_cast<uint16_t>(i), -1, -1};
    for (int h = 0; h < 32768; ++h) nodes_[32768 + h] = Node{0, -1, -1};
    int before = 32768 + 0;
    for (int pos = 32767; pos >= 32768 - 258; --pos) {
      nodes_[before].next = pos;
      nodes_[pos].prev = before;
      before = pos;
    }
  }

  // Moves a position from whatever list holds it to the front of list h, so each position sits in
  // at most one list and FindMatch meets the latest linked candidates first.
  void LinkPosition(int pos, int h) {
    Node& n = nodes_[pos];
    if (n.prev >= 0) nodes_[n.prev].next = n.next;
    if (n.next >= 0) nodes_[n.next].prev = n.prev;
    Node& head = nodes_[32768 + h];
    n.next = head.next;
    n.prev = 32768 + h;
    if (head.next >= 0) nodes_[head.next].prev = pos;
    head.next = pos;
  }

  void FindMatch(int& bestLength, int& bestDistance) {
    bestLength = 0;
    bestDistance = 0;
    int visited = 0;
    int node = nodes_[32768 + HashAt(lookaheadPos_)].next;
    // Visits at most chainLimit_ candidates and stops early once a match of the maximum 258 bytes
    // is found.
    while (node >= 0 && visited < chainLimit_ && bestLength < 258) {
      const int np = nodes_[node].pos;
      int j = 0;
      // The comparison halts on reaching the write position historyPos_, so a match only reads
      // bytes already placed in history.
      while (j < 258 && ((np + j) & 32767) != historyPos_ &&
             lookahead_[(lookaheadPos_ + j) & 511] == history_[(np + j) & 32767])
        ++j;
      const int distance = (historyPos_ - np) & 32767;
      // Only a strictly longer match replaces the best, so the first candidate of a length wins;
      // distance may not exceed the bytes coded so far, which keeps matches from pointing before
      // the stream start.
      if (j >= 3 && j > bestLength && static_cast<uint64_t>(distance) <= coded_) {
        bestLength = j;
        bestDistance = distance;
      }
      ++visited;
      node = nodes_[node].next;
    }
  }

  bool DeflateBlock() {
    ResetMatcher();
    symbols_.clear();
    // Ends the block once 16383 entries exist or at the end marker; a match adds two entries, so a
    // block can reach 16384.
    while (symbols_.size() < 16384 - 1 && lookahead_[lookaheadPos_] != -1) {
      int length, distance;
      FindMatch(length, distance);
      if (length >= 3) {
        // Each matched byte is linked and copied from distance bytes back, which equals the
        // lookahead byte the match compared.
        for (int k = 0; k < length; ++k) {
          LinkPosition(historyPos_, HashAt(lookaheadPos_));
          history_[historyPos_] = history_[(historyPos_ - distance) & 32767];
          lookaheadPos_ = (lookaheadPos_ + 1) & 511;
          historyPos_ = (historyPos_ + 1) & 32767;
          ++coded_;
        }
        // A match is stored as length + 256 followed by its distance; lengths are at least 3, so
        // the first entry is at least 259 and never read as a literal.
        symbols_.push_back(length + 256);
        symbols_.push_back(distance);
        ++litLen_.freq[LengthCodeOf(length)];
        ++dist_.freq[DistCodeOf(distance)];
        FillLookahead(length);
      } else {
        const uint8_t b = static_cast<uint8_t>(lookahead_[lookaheadPos_] & 0xFF);
        LinkPosition(historyPos_, HashAt(lookaheadPos_));
        history_[historyPos_] = b;
        symbols_.push_back(b);
        ++litLen_.freq[b];
        lookaheadPos_ = (lookaheadPos_ + 1) & 511;
        historyPos_ = (historyPos_ + 1) & 32767;
        ++coded_;
        FillLookahead(1);
      }
    }
    // The end-of-block symbol is counted once per block, so it always gets a code.
    ++litLen_.freq[256];
    // True when data remains for another block.
    return lookahead_[lookaheadPos_] != -1;
  }

  // Code-length symbols of a sequence: (symbol, extra value, extra bits).
  void SendCodeLengths(const std::vector<int>& lengths, int count, bool write) {
    // With write false it only counts symbols into codeLen_; the writing pass walks the same
    // lengths, so each symbol it sends has a code.
    int i = 0;
    auto emit = [&](int symbol, int extra, int bits) {
      if (write) {
        WriteBits(codeLen_.code[symbol], codeLen_.length[symbol]);
        if (bits) WriteBits(static_cast<uint32_t>(extra), bits);
      } else {
        ++codeLen_.freq[symbol];
      }
    };
    while (i < count) {
      if (lengths[i] != 0) {
        emit(lengths[i], 0, 0);
        ++i;
        continue;
      }
      // Zero runs of 1 or 2 go out as plain zeros, 3 to 10 as symbol 17, 11 to 138 as symbol 18,
      // and longer runs as 18s of 138 until the rest fits. Example: 150 zeros give 18 with extra
      // 127, then the 12 left give 18 with extra 1.
      int r = 0;
      while (i + r < count && lengths[i + r] == 0) ++r;
      for (;;) {
        if (r == 1) {
          emit(0, 0, 0);
          i += 1;
          break;
        }
        if (r == 2) {
          emit(0, 0, 0);
          emit(0, 0, 0);
          i += 2;
          break;
        }
        if (r <= 10) {
          emit(17, r - 3, 3);
          i += r;
          break;
        }
        if (r <= 138) {
          emit(18, r - 11, 7);
          i += r;
          break;
        }
        emit(18, 138 - 11, 7);
        i += 138;
        r -= 138;
      }
    }
  }

  void WriteBlockHeader(bool final) {
    // nLit is at least 257 because symbol 256 is counted in every block; nDist is at least 1, so a
    // block without matches still sends one zero distance length.
    int nLit = 0;
    for (int s = 0; s < 288; ++s)
      if (litLen_.length[s]) nLit = s + 1;
    int nDist = 1;
    for (int s = 0; s < 30; ++s)
      if (dist_.length[s]) nDist = s + 1;
    codeLen_.Reset();
    SendCodeLengths(litLen_.length, nLit, false);
    SendCodeLengths(dist_.length, nDist, false);
    // Code-length code lengths travel in 3 bits, so this code is limited to 7.
    codeLen_.BuildOptimal(7);
    int nCl = 0;
    for (int i = 0; i < 19; ++i)
      if (codeLen_.length[kOrder[i]]) nCl = i + 1;
    WriteBits(final ? 1 : 0, 1);
    // Block type 2, dynamic Huffman codes, follows the final-block bit.
    WriteBits(2, 2);
    WriteBits(static_cast<uint32_t>(nLit - 257), 5);
    WriteBits(static_cast<uint32_t>(nDist - 1), 5);
    WriteBits(static_cast<uint32_t>(nCl - 4), 4);
    for (int i = 0; i < nCl; ++i) WriteBits(static_cast<uint32_t>(codeLen_.length[kOrder[i]]), 3);
    SendCodeLengths(litLen_.length, nLit, true);
    SendCodeLengths(dist_.length, nDist, true);
  }

  void WriteBlockSymbols() {
    for (size_t i = 0; i < symbols_.size(); ++i) {
      const int s = symbols_[i];
      if (s < 256) {
        WriteBits(litLen_.code[s], litLen_.length[s]);
        continue;
      }
      const int length = s - 256;
      const int distance = symbols_[++i];
      const int lc = LengthCodeOf(length);
      WriteBits(litLen_.code[lc], litLen_.length[lc]);
      // Extra bits carry the offset from the code's base; length 12 with code 265 sends 1 in one
      // bit.
      if (kLengthExtra[lc - 257])
        WriteBits(static_cast<uint32_t>(length - kLengthBase[lc - 257]), kLengthExtra[lc - 257]);
      const int dc = DistCodeOf(distance);
      WriteBits(dist_.code[dc], dist_.length[dc]);
      if (kDistExtra[dc])
        WriteBits(static_cast<uint32_t>(distance - kDistBase[dc]), kDistExtra[dc]);
    }
    WriteBits(litLen_.code[256], litLen_.length[256]);
  }

  // Packs bits lowest first into outByte_, flushing a full byte only when the next bit arrives.
  void WriteBits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (outBits_ > 7) FlushByte();
      if ((value >> i) & 1) outByte_ |= static_cast<uint8_t>(1 << outBits_);
      ++outBits_;
    }
  }

  void FlushByte() {
    if (outBits_ == 0) return;
    chunk_.push_back(outByte_);
    // Full payloads of 8192 bytes move to chunks_; Run adds the shorter remainder.
    if (chunk_.size() == 8192) {
      chunks_.push_back(chunk_);
      chunk_.clear();
    }
    outByte_ = 0;
    outBits_ = 0;
  }

  const std::vector<uint8_t>& data_;
  size_t next_ = 0;
  int level_ = 0;
  int chainLimit_ = 1;
  std::vector<uint8_t> history_ = std::vector<uint8_t>(32768, 0);
  int historyPos_ = 0;
  std::vector<int> lookahead_ = std::vector<int>(512, 0);
  int lookaheadPos_ = 0;
  bool endOfData_ = false;
  uint64_t coded_ = 0;
  std::vector<Node> nodes_ = std::vector<Node>(65536);
  std::vector<int> symbols_;
  Coder litLen_, dist_, codeLen_;
  uint32_t s1_ = 1, s2_ = 0;
  uint8_t outByte_ = 0;
  int outBits_ = 0;
  std::vector<uint8_t> chunk_;
  std::vector<std::vector<uint8_t>> chunks_;
};

}  // namespace

// For each row, filter types 0 (none) and 1 (sub) are always tried, and 2 (up), 3 (average) and 4
// (Paeth) only when a row above exists, so the index in filtered is the type byte.
std::vector<uint8_t> ReferenceFilteredStream(const Dib& dib) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> prior;
  for (int r = 0; r < dib.Height(); ++r) {
    int bpp = 1;
    const std::vector<uint8_t> row = PngRow(dib, r, bpp);
    const size_t n = row.size();
    std::vector<std::vector<uint8_t>> filtered;
    filtered.push_back(row);
    std::vector<uint8_t> f(n);
    // Bytes before the first full pixel subtract 0.
    for (size_t i = 0; i < n; ++i)
      f[i] = static_cast<uint8_t>(row[i] - (i >= size_t(bpp) ? row[i - bpp] : 0));
    filtered.push_back(f);
    if (r > 0) {
      for (size_t i = 0; i < n; ++i) f[i] = static_cast<uint8_t>(row[i] - prior[i]);
      filtered.push_back(f);
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        f[i] = static_cast<uint8_t>(row[i] - (a + prior[i]) / 2);
      }
      filtered.push_back(f);
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int c = i >= size_t(bpp) ? prior[i - bpp] : 0;
        f[i] = static_cast<uint8_t>(row[i] - Paeth(a, prior[i], c));
      }
      filtered.push_back(f);
    }
    // Only a strictly higher run count replaces the choice, so ties keep the lower type and a row
    // without runs uses type 0.
    int chosen = 0, best = 0;
    for (size_t t = 0; t < filtered.size(); ++t) {
      const int count = CountRuns(filtered[t]);
      if (count > best) {
        best = count;
        chosen = static_cast<int>(t);
      }
    }
    out.push_back(static_cast<uint8_t>(chosen));
    out.insert(out.end(), filtered[chosen].begin(), filtered[chosen].end());
    // The next row predicts from this unfiltered row.
    prior = row;
  }
  return out;
}

std::vector<std::vector<uint8_t>> ReferenceDeflate(const std::vector<uint8_t>& data, int quality) {
  Encoder encoder(data, quality);
  return encoder.Run();
}

std::vector<int> ReferenceCodeLengths(const std::vector<uint32_t>& frequencies, int limit) {
  Coder coder;
  // Frequencies past index 287 are ignored; status 24, no used symbol, maps to an empty result.
  for (size_t i = 0; i < frequencies.size() && i < 288; ++i) coder.freq[i] = frequencies[i];
  if (coder.BuildOptimal(limit) == 24) return {};
  return std::vector<int>(coder.length.begin(), coder.length.begin() + 288);
}

}  // namespace pelmora::test
