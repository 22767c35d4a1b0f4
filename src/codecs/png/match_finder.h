// TpelMatchFinder: the encoder's greedy match search, giving for every position exactly the
// match the plain chained search gives (same length, same distance), only faster.
//
// The plain search hashes three bytes into 1024 chains, rebuilds all chains at every block with
// 258 placeholder positions (32767 down to 32510) at the end of chain 0, and walks at most
// ChainLimit entries of the current chain, most recently linked first, keeping the first of the
// longest matches (3 to 258 bytes, never reaching the current position). Two equivalent ways
// to get the same answer:
// - ChainLimit 1, 64 or 128: walk the same chains, kept as position links instead of nodes.
// - ChainLimit 32767: the limit can only cut off placeholders, so every same-trigram position
//   of the block within the window counts. The longest match is found through chains of
//   positions sharing their first K bytes for a ladder of K: climbing while a level has a
//   candidate gives the longest K with one, which bounds the answer, and only that chain is
//   walked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/png/deflate_source.h"

namespace pelmora::png {

class TpelMatchFinder {
 public:
  struct Match {
    int length = 0;  // 0: no match of 3 bytes or more
    int distance = 0;
  };

  TpelMatchFinder(int chainLimit, DeflateSource& source);
  TpelMatchFinder(const TpelMatchFinder&) = delete;
  TpelMatchFinder& operator=(const TpelMatchFinder&) = delete;

  // Makes the tables and reads the first bytes; false when memory runs out.
  bool Init();
  // No byte is left to code.
  bool AtEnd() const { return position_ >= filled_; }
  uint8_t CurrentByte() const { return window_[static_cast<size_t>(position_ - base_)]; }
  // Forgets every position linked so far, as the start of each block does.
  void StartBlock();
  Match Find();
  // Codes (links) the next n bytes.
  void Advance(int n);
  // Adler-32 of every byte read from the source.
  uint32_t Adler() const { return adler_; }

 private:
  // Positions are linked into a level only when a search needs it: a level that searches never
  // reach costs nothing, and positions older than the window are never linked.
  struct Level {
    int bytes;                   // K
    int shift;                   // 64 - table bits
    std::vector<uint32_t> head;  // position + 1 of the latest position per hash, 0 none
    std::vector<uint32_t> prev;  // per window slot: the previous position + 1 of its chain
    int64_t linkedTo = 0;        // positions before this one are linked (or no longer needed)
  };

  void Refill();
  // Class of the plain search's chains (1024 heads) for a position whose bytes are known.
  uint32_t ChainClass(int64_t pos) const;
  uint32_t LevelHash(const Level& level, const uint8_t* p) const;
  int CommonLength(const uint8_t* a, const uint8_t* b, int cap) const;
  // Bytes equal to `value` from p on, at most `cap`.
  int RunLength(const uint8_t* p, uint8_t value, int cap) const;
  const uint8_t* At(int64_t pos) const { return window_.data() + (pos - base_); }
  Match FindInChains();
  Match FindByLadder();
  // Links the positions from `lowest` (or where the level stopped) up to the current one.
  void CatchUp(Level& level, int64_t lowest);
  // Whether the level's chain holds a position sharing its first K bytes with the current one.
  bool HasCandidate(const Level& level, int64_t lowest, int avail) const;
  // Tries the placeholder positions that are still linked, after `passed` chain entries.
  void TryPlaceholders(int64_t passed, int avail, Match& best) const;

  const int chainLimit_;
  DeflateSource& source_;

  std::vector<uint8_t> window_;
  int64_t base_ = 0;      // stream position of window_[0]
  int64_t filled_ = 0;    // stream position after the last byte read
  int64_t position_ = 0;  // next byte to code
  int64_t blockStart_ = 0;
  bool sourceEnded_ = false;
  uint32_t adler_ = 1;

  // The plain chains: 1024 heads, links per window slot.
  std::vector<uint32_t> classHead_;
  std::vector<uint32_t> classPrev_;
  // Chain-0 positions of this block coded so far, and the count before each window slot.
  uint32_t chain0Count_ = 0;
  std::vector<uint32_t> chain0Before_;
  // Placeholder slots 32510..32767 not yet reached in this block.
  std::vector<uint8_t> placeholderLinked_;

  std::vector<Level> levels_;
  // Per window slot: where the run of equal bytes that the position belongs to starts. A chain
  // walk crosses a run of one byte value in one step: of all its positions only one can give
  // the longest match.
  std::vector<uint32_t> runStart_;
  bool useLadder_ = false;
};

}  // namespace pelmora::png
