// A fixed set of worker threads that run submitted jobs in the order they were submitted, and
// the number of processors this process may use. The analysis and the batch hand their
// independent pieces of work to a pool and collect the results on the thread that started them.
//
// Worker threads block SIGINT, SIGTERM and SIGHUP, so that a handler for them always runs on the
// thread that installed it (the main thread), never in the middle of a worker's job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora {

// The processors this process may run on (sched_getaffinity), at least 1.
int AvailableCores();

// The most workers a run uses (each may run a converter and hold a work folder).
inline constexpr int kMostWorkers = 256;

// The number of workers a run uses: `requested` when it is at least 1, else AvailableCores(),
// at most kMostWorkers.
int WorkerCountFor(int requested);

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  // Jobs not started yet are dropped; running ones are waited for.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> job);
  // Drops the jobs that have not started; returns how many were dropped.
  size_t DropPending();
  // Blocks until no job is queued or running.
  void WaitIdle();
  int Threads() const { return static_cast<int>(threads_.size()); }

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// A counter of finished jobs that the starting thread waits on with a time limit, so that it
// can pump its host's events between waits.
class CompletionSignal {
 public:
  void Post();
  // Waits until a Post newer than `seen` arrived or `timeout` passed; returns the post count.
  size_t WaitFor(size_t seen, std::chrono::milliseconds timeout);
  size_t Count();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t posts_ = 0;
};

}  // namespace pelmora
