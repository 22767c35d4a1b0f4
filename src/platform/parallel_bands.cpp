/*
 * Runs numbered bands at once: band 0 on the caller and the others on new threads created while
 * SIGINT, SIGTERM and SIGHUP are blocked, because a thread inherits the signal mask in force when
 * it is created. BandCount and BandRows size and split the rows.
 */
#include "platform/parallel_bands.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace pelmora {

void RunBands(int count, const std::function<void(int index)>& band) {
  if (count <= 1) {
    if (count == 1) band(0);
    return;
  }
  std::atomic<bool> outOfMemory{false};
  auto guarded = [&](int index) {
    try {
      band(index);
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  std::vector<std::thread> helpers;
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, s);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    helpers.reserve(static_cast<size_t>(count - 1));
    for (int index = 1; index < count; ++index) helpers.emplace_back(guarded, index);
  } catch (const std::system_error&) {
    // No thread to be had: the bands that got none run below, on this thread.
  } catch (const std::bad_alloc&) {}
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Bands whose thread could not be started run here, before band 0; for example, with count 4 and
  // one helper started, bands 2 and 3 run here.
  for (int index = static_cast<int>(helpers.size()) + 1; index < count; ++index) guarded(index);
  guarded(0);
  for (std::thread& helper : helpers) helper.join();
  if (outOfMemory.load()) throw std::bad_alloc();
}

int BandCount(int rows, int threads, int minRows) {
  // For 10 rows, 8 threads and minRows 4, clamp(8, 1, 2) gives 2 bands.
  return std::clamp(threads, 1, std::max(1, rows / std::max(1, minRows)));
}

std::pair<int, int> BandRows(int rows, int index, int count) {
  return {static_cast<int>(int64_t{rows} * index / count),
          static_cast<int>(int64_t{rows} * (index + 1) / count)};
}

}  // namespace pelmora
