// Splitting one batch over many workers (the tasks of a Slurm job array, the pods of a Kubernetes
// Indexed Job): each worker takes the files of its own shard, so no two workers ever share a file
// and together they cover the folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct BatchShard {
  int index = 0;  // 0-based
  int count = 1;
  // "K/N" as typed on the command line.
  std::string Text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// The most shards a batch is split into.
inline constexpr int kMaxBatchShards = 1000000;

// The shard of `count` a file belongs to: CRC-32 of its path relative to the input folder (the
// bytes of the name as the file system holds them, UTF-8 on any current system) modulo count.
// The same on every machine, in every run and whatever order the folder is listed in.
int BatchShardOf(std::string_view relativePath, int count);

struct BatchShardChoice {
  std::optional<BatchShard> shard;
  std::string error;  // why there is none
};

// "K/N" with 0 <= K < N <= kMaxBatchShards.
BatchShardChoice ParseBatchShard(std::string_view text);

// Looks up an environment variable (std::getenv in the program, a table in tests).
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup ProcessEnvironment();

// The worker's shard from its scheduler: in a Slurm job array SLURM_ARRAY_TASK_ID is the index
// and SLURM_ARRAY_TASK_COUNT the count (`shards`, when given, overrides the count, so that one
// task of an array can be submitted again on its own; without it an array that is not 0..N-1,
// by SLURM_ARRAY_TASK_MIN and _MAX, is refused); in a Kubernetes Indexed Job
// JOB_COMPLETION_INDEX is the index and `shards` must give the count (the Job's completions).
BatchShardChoice BatchShardFromEnvironment(const EnvironmentLookup& environment,
                                           std::optional<int> shards);

}  // namespace pelmora
