// The five PNG row filters (None, Sub, Up, Average, Paeth): undoing them when reading, and the
// writer's per-row choice, which prefers the filter whose output has the most runs of five
// equal bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmora::png {

// The PNG predictor, with its tie order: a, then b, then c.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Undoes filter `type` in place; `prior` is the previous row of the same length (all zeros for
// the first row). False for a type above 4.
bool Unfilter(int type, uint8_t* row, const uint8_t* prior, size_t size, int pixelBytes);

// Number of positions k (4 <= k < size) at which bytes k-4 .. k are all equal.
size_t CountRunsOfFive(const uint8_t* bytes, size_t size);

// Filters one row every way the writer allows and picks one: the first row only tries None
// and Sub. The filter with the highest CountRunsOfFive wins, the lower type on a tie, None
// when every count is 0.
class RowFilterChooser {
 public:
  void Resize(size_t size);
  // `prior` is null for the first row. Returns the chosen type.
  int Choose(const uint8_t* row, const uint8_t* prior, int pixelBytes);
  const uint8_t* Filtered(int type) const { return filtered_[type].data(); }

 private:
  size_t size_ = 0;
  std::array<std::vector<uint8_t>, 5> filtered_;
};

}  // namespace pelmora::png
