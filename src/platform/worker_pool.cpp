/*
 * Runs jobs on a fixed set of threads. One mutex guards the queue, the running count and the
 * closing flag. Submit pushes a job and wakes one worker; each worker pops under the lock, runs
 * the job unlocked, and notifies idle_ once the queue is empty and no job is running, which
 * WaitIdle depends on. The destructor clears the queue and sets closing_, so only jobs already
 * running finish. CompletionSignal is a separate counter with its own mutex.
 */
#include "platform/worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

namespace pelmora {

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Affinity gives the processors this process may use, which can be fewer than the machine has;
  // hardware_concurrency is the fallback, and 1 is used when that reports 0.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int WorkerCountFor(int requested) {
  // E.g. requested 0 with an affinity of 8 processors gives 8, and requested 1000 gives 256.
  return std::min(requested >= 1 ? requested : AvailableCores(), kMostWorkers);
}

WorkerPool::WorkerPool(int threads) {
  if (threads < 1) threads = 1;
  // The workers inherit the signal mask of the thread that makes them: block the interruption
  // signals for the moment of the start, then give the starting thread its own mask back.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, s);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  threads_.reserve(static_cast<size_t>(threads));
  // The threads start while the mask is blocked and inherit it, so none of them takes the three
  // signals.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Workers waiting on wake_ see closing_ and return. A worker inside a job finishes it, relocks,
// and returns at its next wait; join waits for all of them.
WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

size_t WorkerPool::DropPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t dropped = queue_.size();
  queue_.clear();
  // With no job running, nothing else would wake WaitIdle now that the queue is empty; a running
  // job notifies when it ends.
  if (running_ == 0) idle_.notify_all();
  return dropped;
}

void WorkerPool::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    // Checked before taking a job, so once closing_ is set, queued jobs are never started.
    if (closing_) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    // running_ rises under the same lock as the pop, so WaitIdle never sees an empty queue while
    // the job is not yet counted.
    ++running_;
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes on this thread, before it counts as done
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

void CompletionSignal::Post() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++posts_;
  }
  changed_.notify_all();
}

// Returns at once when posts_ already differs from `seen`, e.g. seen 3 with 5 posts returns 5
// immediately; after a timeout the unchanged count comes back, and the caller passes it as the
// next `seen`.
size_t CompletionSignal::WaitFor(size_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return posts_ != seen; });
  return posts_;
}

size_t CompletionSignal::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return posts_;
}

}  // namespace pelmora
