// BuildOptimal of TpelHuffmanPNG: the encoder's code construction. The code lengths decide the
// sizes the analysis reports, so every tie is broken exactly as the merging procedure of T.81
// Annex K.2 breaks it; a heap only finds the same two symbols faster than a full scan.
#include <algorithm>
#include <array>
#include <cstdint>

#include "codecs/png/huffman_png.h"

namespace pelmora::png {

namespace {

constexpr int kN = TpelHuffmanPNG::kSymbols;

// Heap order of the merge: the smaller frequency first, on equal frequencies the higher symbol
// (the scan of Annex K.2 lets a later symbol with an equal frequency displace the smallest).
struct MergeHeap {
  std::array<int, kN> items{};
  int size = 0;
  const uint64_t* freq = nullptr;

  bool Before(int a, int b) const { return freq[a] < freq[b] || (freq[a] == freq[b] && a > b); }
  void Push(int v) {
    int i = size++;
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!Before(v, items[parent])) break;
      items[i] = items[parent];
      i = parent;
    }
    items[i] = v;
  }
  int Pop() {
    const int top = items[0];
    const int last = items[--size];
    int i = 0;
    for (;;) {
      int child = 2 * i + 1;
      if (child >= size) break;
      if (child + 1 < size && Before(items[child + 1], items[child])) ++child;
      if (!Before(items[child], last)) break;
      items[i] = items[child];
      i = child;
    }
    if (size > 0) items[i] = last;
    return top;
  }
};

uint16_t ReverseBits(uint32_t code, int length) {
  uint32_t out = 0;
  for (int i = 0; i < length; ++i) {
    out = (out << 1) | (code & 1);
    code >>= 1;
  }
  return static_cast<uint16_t>(out);
}

}  // namespace

ErrorCode TpelHuffmanPNG::BuildOptimal(int limit) {
  CodeLength.fill(0);
  Code.fill(0);
  TablesValid = false;

  std::array<uint64_t, kN> freq{};
  std::array<int, kN> codeSize{};
  std::array<int, kN> others;
  others.fill(-1);
  MergeHeap heap;
  heap.freq = freq.data();
  for (int s = 0; s < kN; ++s) {
    freq[s] = Frequency[s];
    if (freq[s]) heap.Push(s);
  }
  if (heap.size == 0) {
    Status = kNoSymbols;
    return Status;
  }
  while (heap.size >= 2) {
    int v1 = heap.Pop();
    int v2 = heap.Pop();
    const int merged = v1;
    freq[v1] += freq[v2];
    freq[v2] = 0;
    ++codeSize[v1];
    while (others[v1] >= 0) {
      v1 = others[v1];
      ++codeSize[v1];
    }
    others[v1] = v2;
    ++codeSize[v2];
    while (others[v2] >= 0) {
      v2 = others[v2];
      ++codeSize[v2];
    }
    heap.Push(merged);
  }
  const int single = heap.Pop();
  if (codeSize[single] == 0 && others[single] < 0) codeSize[single] = 1;

  // Annex K.3: move codes longer than the limit up the tree. It handles sizes up to twice the
  // limit, which a block's frequencies never exceed (a 16384-entry block stays below 21 bits,
  // its code-length code below 13).
  std::array<int, 2 * kMaxLength + 2> count{};
  for (int s = 0; s < kN; ++s) {
    if (codeSize[s] > 2 * limit) return Status = kInconsistent;
    if (codeSize[s]) ++count[codeSize[s]];
  }
  for (int i = 2 * limit; i > limit; --i) {
    while (count[i] > 0) {
      int j = i - 2;
      while (j > 0 && count[j] == 0) --j;
      if (j == 0) return Status = kInconsistent;
      count[i] -= 2;
      count[i - 1] += 1;
      count[j + 1] += 2;
      count[j] -= 1;
    }
  }
  int total = 0;
  for (int i = 1; i <= limit; ++i) total += count[i];
  if (total > kN - 1) return Status = kTooManyCodes;

  // Symbols ordered by their unlimited size (1 .. 2 x limit - 1), then by symbol, take the
  // limited sizes in that order.
  int position = 0;
  int size = 1;
  int leftOfSize = count[1];
  for (int unlimited = 1; unlimited <= 2 * limit - 1; ++unlimited) {
    for (int s = 0; s < kN; ++s) {
      if (codeSize[s] != unlimited) continue;
      while (size <= limit && leftOfSize == 0) leftOfSize = count[++size];
      if (size > limit) return Status = kInconsistent;
      CodeLength[s] = static_cast<uint8_t>(size);
      --leftOfSize;
      ++position;
    }
  }
  // Every coded symbol must have been listed (a size of 2 x limit or more is not).
  for (int s = 0; s < kN; ++s)
    if (Frequency[s] && !CodeLength[s]) return Status = kInconsistent;
  if (position != total) return Status = kInconsistent;

  // The sorted assignment makes the codes canonical, so they follow from the lengths alone.
  AssignCanonicalCodes(kN);
  for (int s = 0; s < kN; ++s)
    if (CodeLength[s]) Code[s] = ReverseBits(Code[s], CodeLength[s]);
  Status = ecNone;
  return Status;
}

}  // namespace pelmora::png
