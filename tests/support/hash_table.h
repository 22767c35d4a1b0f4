// TpelHashTable: a chained hash table of LZW strings keyed by their first two pixels. Each node
// names a stretch of the encoder's pixel buffer (start, length) and the code given to it. Nodes
// come from a free list that grows 100 at a time and are only released with the table.
//
// This is the plain string table of a greedy LZW encoder: finding the longest match means
// comparing every node of the key from the third pixel on. The GIF encoder uses the faster
// LzwStringIndex, which yields the same codes; this table stays as the reference it is checked
// against.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pelmora {

class TpelHashTable {
 public:
  static constexpr int kBuckets = 521;
  static constexpr int kNodesPerBlock = 100;

  struct Node {
    Node* next = nullptr;  // next node of the bucket or of the free list (not owning)
    uint32_t key = 0;
    const uint8_t* start = nullptr;  // first pixel of the string (not owning)
    uint16_t code = 0;
    uint16_t length = 0;
  };

  TpelHashTable();
  TpelHashTable(const TpelHashTable&) = delete;
  TpelHashTable& operator=(const TpelHashTable&) = delete;

  static int Bucket(uint32_t key) { return static_cast<int>((key / 256) % kBuckets); }

  void AddEntry(uint32_t key, const uint8_t* start, uint16_t code, uint16_t length);
  // Calls visit for every node of the key's bucket whose key equals key; true when there was
  // at least one.
  bool FindEntries(uint32_t key, const std::function<void(const Node&)>& visit) const;
  // Returns every node to the free list and empties the buckets.
  void ClearEntries();

  int BlockCount() const { return static_cast<int>(blocks_.size()); }

 private:
  Node* TakeNode();

  std::array<Node*, kBuckets> heads_{};
  Node* free_ = nullptr;
  std::vector<std::unique_ptr<std::array<Node, kNodesPerBlock>>> blocks_;
};

}  // namespace pelmora
