#include "codecs/png/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "codecs/png/adler32.h"
#include "codecs/png/deflate_tables.h"

namespace pelmora::png {

namespace {

using namespace deflate;

// The 258 placeholder slots every block starts with at the end of chain 0.
constexpr int kFirstPlaceholder = kWindowSize - kMaxMatch;  // 32510
// Bytes kept ahead of the current position: a match, then the longest ladder key of its last
// position, then room for 8-byte loads.
constexpr int64_t kLookahead = 1024;
// Bytes read past the window before it slides back.
constexpr int64_t kSpan = 1 << 17;
constexpr int64_t kCapacity = kWindowSize + kSpan + kLookahead;
constexpr size_t kSlack = 16;

// The ladder of key lengths (ChainLimit 32767). Consecutive short keys answer the common short
// matches with one lookup; longer ones keep the chain that must be walked short.
constexpr int kLadder[] = {3, 4, 5, 6, 7, 8, 16, 32};
constexpr int kLadderBits = 15;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline bool InChainZero(const uint8_t* p) { return ((p[0] | p[1] | p[2]) & 31) == 0; }

}  // namespace

TpelMatchFinder::TpelMatchFinder(int chainLimit, DeflateSource& source)
    : chainLimit_(chainLimit), source_(source) {}

bool TpelMatchFinder::Init() {
  try {
    window_.assign(static_cast<size_t>(kCapacity) + kSlack, 0);
    placeholderLinked_.assign(kMaxMatch, 1);
    useLadder_ = chainLimit_ >= kWindowSize - 1;
    if (useLadder_) {
      chain0Before_.assign(kWindowSize, 0);
      runStart_.assign(kWindowSize, 0);
      for (int bytes : kLadder) {
        Level level;
        level.bytes = bytes;
        level.shift = 64 - kLadderBits;
        level.head.assign(size_t{1} << kLadderBits, 0);
        level.prev.assign(kWindowSize, 0);
        levels_.push_back(std::move(level));
      }
    } else {
      classHead_.assign(1024, 0);
      classPrev_.assign(kWindowSize, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  Refill();
  return true;
}

void TpelMatchFinder::Refill() {
  if (sourceEnded_ || filled_ - position_ >= kLookahead) return;
  if (filled_ - base_ + kLookahead > kCapacity) {
    const int64_t keep = position_ - kWindowSize;
    if (keep > base_) {
      std::memmove(window_.data(), window_.data() + (keep - base_),
                   static_cast<size_t>(filled_ - keep));
      base_ = keep;
    }
  }
  while (!sourceEnded_ && filled_ - base_ < kCapacity) {
    uint8_t* out = window_.data() + (filled_ - base_);
    const size_t n = source_.Fill(out, static_cast<size_t>(kCapacity - (filled_ - base_)));
    if (n == 0) {
      sourceEnded_ = true;
      break;
    }
    adler_ = Adler32Update(adler_, out, n);
    filled_ += static_cast<int64_t>(n);
  }
}

void TpelMatchFinder::StartBlock() {
  blockStart_ = position_;
  chain0Count_ = 0;
  std::fill(placeholderLinked_.begin(), placeholderLinked_.end(), 1);
}

uint32_t TpelMatchFinder::ChainClass(int64_t pos) const {
  // A byte past the end of the data counts as 31, as the end marker does in the plain search.
  const uint8_t* p = At(pos);
  const uint32_t l0 = pos < filled_ ? p[0] & 31u : 31u;
  const uint32_t l1 = pos + 1 < filled_ ? p[1] & 31u : 31u;
  const uint32_t l2 = pos + 2 < filled_ ? p[2] & 31u : 31u;
  return l0 | (l1 << 5) | (l2 * 20);
}

uint32_t TpelMatchFinder::LevelHash(const Level& level, const uint8_t* p) const {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const int bytes = level.bytes;
  uint64_t v = Load64(p);
  if (bytes < 8)
    return static_cast<uint32_t>(((v & ((uint64_t{1} << (8 * bytes)) - 1)) * kMul) >> level.shift);
  uint64_t h = v * kMul;
  for (int i = 8; i < bytes; i += 8) {
    uint64_t w = Load64(p + i);
    if (bytes - i < 8) w &= (uint64_t{1} << (8 * (bytes - i))) - 1;
    h = (std::rotl(h, 29) ^ w) * kMul;
  }
  return static_cast<uint32_t>(h >> level.shift);
}

int TpelMatchFinder::CommonLength(const uint8_t* a, const uint8_t* b, int cap) const {
  int n = 0;
  while (n + 8 <= cap) {
    const uint64_t x = Load64(a + n) ^ Load64(b + n);
    if (x) return n + (std::countr_zero(x) >> 3);
    n += 8;
  }
  while (n < cap && a[n] == b[n]) ++n;
  return n;
}

int TpelMatchFinder::RunLength(const uint8_t* p, uint8_t value, int cap) const {
  const uint64_t pattern = 0x0101010101010101ull * value;
  int n = 0;
  while (n + 8 <= cap) {
    const uint64_t x = Load64(p + n) ^ pattern;
    if (x) return n + (std::countr_zero(x) >> 3);
    n += 8;
  }
  while (n < cap && p[n] == value) ++n;
  return n;
}

void TpelMatchFinder::Advance(int n) {
  for (int i = 0; i < n; ++i) {
    const int64_t q = position_ + i;
    const uint32_t slot = static_cast<uint32_t>(q) & kWindowMask;
    if (useLadder_) {
      chain0Before_[slot] = chain0Count_;
      const uint8_t* p = At(q);
      if (q + 2 < filled_ && InChainZero(p)) ++chain0Count_;
      runStart_[slot] = q > base_ && p[-1] == p[0] ? runStart_[(slot - 1) & kWindowMask]
                                                   : static_cast<uint32_t>(q);
    } else {
      const uint32_t h = ChainClass(q);
      classPrev_[slot] = classHead_[h];
      classHead_[h] = static_cast<uint32_t>(q + 1);
    }
    if (slot >= static_cast<uint32_t>(kFirstPlaceholder))
      placeholderLinked_[slot - kFirstPlaceholder] = 0;
  }
  position_ += n;
  Refill();
}

void TpelMatchFinder::CatchUp(Level& level, int64_t lowest) {
  int64_t q = std::max(level.linkedTo, lowest);
  for (; q < position_; ++q) {
    const uint32_t h = LevelHash(level, At(q));
    level.prev[static_cast<uint32_t>(q) & kWindowMask] = level.head[h];
    level.head[h] = static_cast<uint32_t>(q + 1);
  }
  level.linkedTo = position_;
}

bool TpelMatchFinder::HasCandidate(const Level& level, int64_t lowest, int avail) const {
  const uint8_t* cur = At(position_);
  uint32_t link = level.head[LevelHash(level, cur)];
  const int bytes = level.bytes;
  while (link > lowest) {
    const int64_t q = static_cast<int64_t>(link) - 1;
    if (CommonLength(At(q), cur, std::min(bytes, avail)) >= bytes) return true;
    link = level.prev[static_cast<uint32_t>(q) & kWindowMask];
  }
  return false;
}

void TpelMatchFinder::TryPlaceholders(int64_t passed, int avail, Match& best) const {
  const int64_t p = position_;
  const uint8_t* cur = At(p);
  int64_t entry = passed;
  for (int r = kWindowSize - 1; r >= kFirstPlaceholder; --r) {
    if (!placeholderLinked_[r - kFirstPlaceholder]) continue;
    if (++entry > chainLimit_) return;
    const int64_t d = (p - r) & kWindowMask;
    // The slot of the current position, and slots never written in this stream, match nothing.
    if (d == 0 || d > p) continue;
    const int cap = static_cast<int>(std::min<int64_t>(avail, d));
    if (cap <= best.length) continue;
    const int j = CommonLength(At(p - d), cur, cap);
    if (j >= kMinMatch && j > best.length) {
      best.length = j;
      best.distance = static_cast<int>(d);
      if (j == avail) return;
    }
  }
}

TpelMatchFinder::Match TpelMatchFinder::FindInChains() {
  Match best;
  const int64_t p = position_;
  const int avail = static_cast<int>(std::min<int64_t>(kMaxMatch, filled_ - p));
  if (avail < kMinMatch) return best;
  const uint8_t* cur = At(p);
  const uint32_t h = ChainClass(p);
  // Entries before the block or older than the window have been relinked elsewhere; the entry
  // one window back is the current slot itself and matches nothing, but counts.
  const int64_t lowest = std::max(blockStart_, p - kWindowSize);
  int visited = 0;
  uint32_t link = classHead_[h];
  while (link > lowest && visited < chainLimit_ && best.length < avail) {
    const int64_t q = static_cast<int64_t>(link) - 1;
    ++visited;
    const int64_t d = p - q;
    if (d < kWindowSize) {
      const int cap = static_cast<int>(std::min<int64_t>(avail, d));
      const uint8_t* cand = At(q);
      if (cap > best.length && cand[best.length] == cur[best.length]) {
        const int j = CommonLength(cand, cur, cap);
        if (j >= kMinMatch && j > best.length) {
          best.length = j;
          best.distance = static_cast<int>(d);
        }
      }
    }
    link = classPrev_[static_cast<uint32_t>(q) & kWindowMask];
  }
  if (h == 0 && visited < chainLimit_ && best.length < avail) TryPlaceholders(visited, avail, best);
  return best;
}

TpelMatchFinder::Match TpelMatchFinder::FindByLadder() {
  Match best;
  const int64_t p = position_;
  const int avail = static_cast<int>(std::min<int64_t>(kMaxMatch, filled_ - p));
  if (avail < kMinMatch) return best;
  const uint8_t* cur = At(p);
  const int64_t lowest = std::max(blockStart_, p - (kWindowSize - 1));
  // Climb while a level has a candidate; the first level without one bounds every match.
  const int levelCount = static_cast<int>(levels_.size());
  int top = -1;
  int bound = avail;
  for (int i = 0; i < levelCount && levels_[i].bytes <= avail; ++i) {
    CatchUp(levels_[i], lowest);
    if (!HasCandidate(levels_[i], lowest, avail)) {
      bound = levels_[i].bytes - 1;
      break;
    }
    top = i;
  }
  // The run of the current byte ahead (at most avail).
  const int run = top >= 0 ? RunLength(cur, cur[0], avail) : 0;
  for (int i = top; i >= 0; --i) {
    const Level& level = levels_[i];
    const bool runKey = run >= level.bytes;
    uint32_t link = level.head[LevelHash(level, cur)];
    while (link > lowest) {
      int64_t q = static_cast<int64_t>(link) - 1;
      int64_t d = p - q;
      if (runKey && d >= avail) {
        // q opens a stretch s..q of the same byte, all on this chain, all far enough for the
        // full length. A position with z equal bytes ahead matches min(z, run) bytes, or more
        // when z equals the run; so the best of the stretch is the latest position with at
        // least `run` equal bytes ahead, or its first position when none has that many.
        const int ahead = RunLength(At(q), cur[0], run);
        if (ahead >= level.bytes) {
          const int64_t first =
              std::max<int64_t>(runStart_[static_cast<uint32_t>(q) & kWindowMask], lowest);
          const int64_t pick = std::max<int64_t>(first, q - (run - ahead));
          const int j = CommonLength(At(pick), cur, avail);
          if (j >= level.bytes && j > best.length) {
            best.length = j;
            best.distance = static_cast<int>(p - pick);
            if (j >= bound) goto real_done;
          }
          link = level.prev[static_cast<uint32_t>(first) & kWindowMask];
          continue;
        }
      }
      const int cap = static_cast<int>(std::min<int64_t>(avail, d));
      const uint8_t* cand = At(q);
      if (cap > best.length && cap >= level.bytes && cand[best.length] == cur[best.length]) {
        const int j = CommonLength(cand, cur, cap);
        // A shorter match here (a hash collision, or a copy cut short by its distance) is
        // judged on a lower level, in its own chain's order.
        if (j >= level.bytes && j > best.length) {
          best.length = j;
          best.distance = static_cast<int>(d);
          if (j >= bound) goto real_done;
        }
      }
      link = level.prev[static_cast<uint32_t>(q) & kWindowMask];
    }
    // Every candidate of at least `bytes` common bytes is on this chain.
    if (best.length >= level.bytes) break;
    bound = level.bytes - 1;
  }
real_done:
  if (best.length < avail && InChainZero(cur)) {
    // Placeholders come after every chain-0 entry of the window (the slot one window back
    // included), and only the limit can cut them off.
    const int64_t from = std::max(blockStart_, p - kWindowSize);
    const int64_t passed =
        from == blockStart_
            ? chain0Count_
            : chain0Count_ - chain0Before_[static_cast<uint32_t>(from) & kWindowMask];
    TryPlaceholders(passed, avail, best);
  }
  return best;
}

TpelMatchFinder::Match TpelMatchFinder::Find() {
  return useLadder_ ? FindByLadder() : FindInChains();
}

}  // namespace pelmora::png
