// Work split into independent bands (of rows, mostly) that run at once: band 0 on the calling
// thread, every other on a thread of its own. Used where one step of a run would otherwise keep
// the other processors idle; each band does exactly what one thread would do for its part, so
// the results are the same for any count.
#pragma once

#include <functional>
#include <utility>

namespace pelmora {

// Runs band(0) .. band(count - 1) and returns when all are done. The extra threads block SIGINT,
// SIGTERM and SIGHUP like the workers of a pool (the handlers run on the main thread); when no
// thread can be had, the calling thread runs the bands that got none. A band that runs out of
// memory makes the call throw std::bad_alloc once every band has ended.
void RunBands(int count, const std::function<void(int index)>& band);

// How many bands `rows` rows make on up to `threads` threads with at least `minRows` rows each
// (at least 1).
int BandCount(int rows, int threads, int minRows);

// The rows [first, end) of band `index` of `count` equal bands over `rows` rows.
std::pair<int, int> BandRows(int rows, int index, int count);

}  // namespace pelmora
