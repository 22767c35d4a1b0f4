/*
 * Encodes one dynamic-Huffman deflate block. AddLiteral and AddMatch append to the symbol list and
 * count frequencies. Write builds the three codes from those counts, emits the header with
 * run-length-coded code lengths, and replays the symbol list through the codes. Clear must run
 * before each new block, since the frequencies only accumulate.
 */
#include "codecs/png/block_coder.h"

#include <algorithm>

#include "codecs/png/deflate_tables.h"

namespace pelmora::png {

using namespace deflate;

TpelBlockCoder::TpelBlockCoder() {
  // Full turns true at 16383 entries, so the two entries of a last match still fit in this
  // reserve.
  symbols_.reserve(kBlockLimit);
  tokens_.reserve(320);
}

void TpelBlockCoder::Clear() {
  symbols_.clear();
  litLenFrequency_.fill(0);
  distanceFrequency_.fill(0);
}

void TpelBlockCoder::AddLiteral(uint8_t value) {
  symbols_.push_back(value);
  ++litLenFrequency_[value];
}

void TpelBlockCoder::AddMatch(int length, int distance) {
  // A match takes two entries: the length offset by 256, so Write can tell it from a literal
  // (lengths 3..258 give 259..514), then the raw distance.
  symbols_.push_back(static_cast<uint16_t>(length + 256));
  symbols_.push_back(static_cast<uint16_t>(distance));
  ++litLenFrequency_[LengthCode(length)];
  ++distanceFrequency_[DistanceCode(distance)];
}

void TpelBlockCoder::RunLengths(const uint8_t* lengths, int count, std::vector<Token>& tokens) {
  int i = 0;
  while (i < count) {
    if (lengths[i] != 0) {
      tokens.push_back({lengths[i], 0, 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < count && lengths[i + run] == 0) ++run;
    i += run;
    while (run > 0) {
      if (run == 1) {
        tokens.push_back({0, 0, 0});
        run = 0;
      } else if (run == 2) {
        tokens.push_back({0, 0, 0});
        tokens.push_back({0, 0, 0});
        run = 0;
      } else if (run <= 10) {
        tokens.push_back({17, 3, static_cast<uint8_t>(run - 3)});
        run = 0;
      } else if (run <= 138) {
        tokens.push_back({18, 7, static_cast<uint8_t>(run - 11)});
        run = 0;
      } else {
        // Longer runs are split into full 138-zero pieces. For example, 150 zeros give 18 with
        // extra 127, then the 12 left give 18 with extra 1.
        tokens.push_back({18, 7, 127});
        run -= 138;
      }
    }
  }
}

ErrorCode TpelBlockCoder::Write(bool final, DeflateBitWriter& out) {
  // Counted here so the end-of-block symbol always has a code; a second Write without Clear would
  // count it again.
  ++litLenFrequency_[kEndOfBlock];
  litLen_.Reset();
  std::copy(litLenFrequency_.begin(), litLenFrequency_.end(), litLen_.Frequency.begin());
  if (const ErrorCode status = litLen_.BuildOptimal(kMaxCodeLength)) return status;
  distance_.Reset();
  std::copy(distanceFrequency_.begin(), distanceFrequency_.end(), distance_.Frequency.begin());
  // A block without matches has no distance code: its status is expected.
  distance_.BuildOptimal(kMaxCodeLength);

  // HLIT drops trailing unused literal/length lengths but never goes below 257 symbols; nDist
  // likewise never goes below one.
  int nLit = 257;
  for (int s = 287; s >= 257; --s)
    if (litLen_.CodeLength[s]) {
      nLit = s + 1;
      break;
    }
  int nDist = 1;
  for (int s = 29; s >= 1; --s)
    if (distance_.CodeLength[s]) {
      nDist = s + 1;
      break;
    }
  tokens_.clear();
  RunLengths(litLen_.CodeLength.data(), nLit, tokens_);
  RunLengths(distance_.CodeLength.data(), nDist, tokens_);
  codeLength_.Reset();
  for (const Token& t : tokens_) ++codeLength_.Frequency[t.symbol];
  if (const ErrorCode status = codeLength_.BuildOptimal(7)) return status;
  // Code-length lengths are sent in kCodeLengthOrder, so only that order's trailing zeros are
  // dropped, keeping at least four.
  int nCl = 4;
  for (int i = 18; i >= 0; --i)
    if (codeLength_.CodeLength[kCodeLengthOrder[i]]) {
      nCl = std::max(i + 1, 4);
      break;
    }

  // Block header: BFINAL, then BTYPE 2 (dynamic codes) in two bits.
  out.Put(final ? 1 : 0, 1);
  out.Put(2, 2);
  out.Put(static_cast<uint32_t>(nLit - 257), 5);
  out.Put(static_cast<uint32_t>(nDist - 1), 5);
  out.Put(static_cast<uint32_t>(nCl - 4), 4);
  for (int i = 0; i < nCl; ++i) out.Put(codeLength_.CodeLength[kCodeLengthOrder[i]], 3);
  for (const Token& t : tokens_) {
    out.Put(codeLength_.Code[t.symbol], codeLength_.CodeLength[t.symbol]);
    if (t.extraBits) out.Put(t.extra, t.extraBits);
  }

  const uint16_t* litCode = litLen_.Code.data();
  const uint8_t* litLength = litLen_.CodeLength.data();
  const uint16_t* distCode = distance_.Code.data();
  const uint8_t* distLength = distance_.CodeLength.data();
  const size_t n = symbols_.size();
  for (size_t i = 0; i < n; ++i) {
    const uint16_t s = symbols_[i];
    if (s < 256) {
      out.Put(litCode[s], litLength[s]);
      continue;
    }
    const int length = s - 256;
    const int distance = symbols_[++i];
    const int lc = LengthCode(length);
    const int dc = DistanceCode(distance);
    const int lcIndex = lc - 257;
    // Code, extra bits, distance code and its extra bits in one go: at most 15+5+15+13 bits.
    uint64_t bits = litCode[lc];
    int count = litLength[lc];
    // Extra bits follow the code directly, least significant bit first, so they are shifted above
    // the code's length into one value.
    bits |= static_cast<uint64_t>(length - kLengthBase[lcIndex]) << count;
    count += kLengthExtra[lcIndex];
    out.Put(static_cast<uint32_t>(bits), count);
    bits = distCode[dc];
    count = distLength[dc];
    bits |= static_cast<uint64_t>(distance - kDistanceBase[dc]) << count;
    count += kDistanceExtra[dc];
    out.Put(static_cast<uint32_t>(bits), count);
  }
  out.Put(litCode[kEndOfBlock], litLength[kEndOfBlock]);
  return ecNone;
}

}  // namespace pelmora::png
