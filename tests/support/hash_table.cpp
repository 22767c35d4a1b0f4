/*
 * A pool-backed chained hash table. Nodes come from blocks of 100 that are threaded onto a free
 * list. AddEntry pushes each new node onto the head of its bucket, so lookups visit the newest
 * entries first. ClearEntries returns every node to the free list but keeps the blocks, so
 * BlockCount only grows.
 */
#include "support/hash_table.h"

namespace pelmora {

TpelHashTable::TpelHashTable() { heads_.fill(nullptr); }

TpelHashTable::Node* TpelHashTable::TakeNode() {
  if (!free_) {
    blocks_.push_back(std::make_unique<std::array<Node, kNodesPerBlock>>());
    // Each node is pushed onto the free list in turn, so the block's last node is handed out
    // first.
    for (Node& node : *blocks_.back()) {
      node.next = free_;
      free_ = &node;
    }
  }
  Node* node = free_;
  free_ = node->next;
  return node;
}

void TpelHashTable::AddEntry(uint32_t key, const uint8_t* start, uint16_t code, uint16_t length) {
  Node* node = TakeNode();
  const int bucket = Bucket(key);
  node->key = key;
  node->start = start;
  node->code = code;
  node->length = length;
  node->next = heads_[bucket];
  heads_[bucket] = node;
}

bool TpelHashTable::FindEntries(uint32_t key, const std::function<void(const Node&)>& visit) const {
  bool found = false;
  for (const Node* node = heads_[Bucket(key)]; node; node = node->next) {
    // Different keys can share a bucket, so only nodes with the exact key are visited.
    if (node->key != key) continue;
    found = true;
    visit(*node);
  }
  return found;
}

void TpelHashTable::ClearEntries() {
  for (Node*& head : heads_) {
    while (head) {
      Node* node = head;
      head = node->next;
      node->next = free_;
      free_ = node;
    }
  }
}

}  // namespace pelmora
