/*
 * Works out which files a batch worker takes and which shard that worker is. A file's shard is the
 * CRC-32 of its relative path modulo the shard count. A worker's own index and count come either
 * from a typed "K/N" or from scheduler variables, read through an injectable lookup. Both parsers
 * use one strict whole-number check and return either a shard or the message saying why there is
 * none.
 */
#include "batch/batch_shard.h"

#include <charconv>
#include <cstdlib>
#include <span>

#include "platform/crc32.h"

namespace pelmora {

namespace {

// Accepts only text that is wholly a decimal integer within [low, high]. For example, "007" gives
// 7, but "+3", " 3", "3x" and "" are refused. A number too large for int fails through from_chars'
// error.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
    return std::nullopt;
  return value;
}

BatchShardChoice Refused(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

int BatchShardOf(std::string_view relativePath, int count) {
  const uint32_t crc = Crc32(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(relativePath.data()), relativePath.size()));
  // For example, a CRC of 10 with count 4 gives shard 2. The count must be at least 1, or the
  // modulo divides by zero.
  return static_cast<int>(crc % static_cast<uint32_t>(count));
}

BatchShardChoice ParseBatchShard(std::string_view text) {
  const size_t slash = text.find('/');
  // The count is parsed first because it bounds the index. "3/4" gives shard 3 of 4; "4/4" and a
  // bare "3" (no slash) are both refused.
  const std::optional<int> count = slash == std::string_view::npos
                                       ? std::nullopt
                                       : WholeNumber(text.substr(slash + 1), 1, kMaxBatchShards);
  const std::optional<int> index =
      count ? WholeNumber(text.substr(0, slash), 0, *count - 1) : std::nullopt;
  if (!index)
    return Refused("--shard expects K/N with 0 <= K < N (such as 0/4), or auto, not \"" +
                   std::string(text) + "\"");
  return {BatchShard{*index, *count}, {}};
}

EnvironmentLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

BatchShardChoice BatchShardFromEnvironment(const EnvironmentLookup& environment,
                                           std::optional<int> shards) {
  // Slurm is tried first and is the only scheduler whose count comes from the environment.
  // JOB_COMPLETION_INDEX supplies an index only, so countText stays empty for it.
  const char* indexName = "SLURM_ARRAY_TASK_ID";
  std::optional<std::string> indexText = environment(indexName);
  std::optional<std::string> countText;
  if (indexText) {
    countText = environment("SLURM_ARRAY_TASK_COUNT");
  } else {
    indexName = "JOB_COMPLETION_INDEX";
    indexText = environment(indexName);
  }
  if (!indexText)
    return Refused(
        "--shard auto needs SLURM_ARRAY_TASK_ID (a task of a Slurm job array) or "
        "JOB_COMPLETION_INDEX (a pod of a Kubernetes Indexed Job)");
  // A given `shards` wins, and then the Slurm task range is not checked at all.
  std::optional<int> count = shards;
  if (!count && countText) {
    count = WholeNumber(*countText, 1, kMaxBatchShards);
    // The count is the number of tasks, not the top index: an array such as --array=0-15:2 or
    // one task submitted again (--array=5) would silently cover the wrong files.
    const std::optional<std::string> low = environment("SLURM_ARRAY_TASK_MIN");
    const std::optional<std::string> high = environment("SLURM_ARRAY_TASK_MAX");
    // For example, --array=0-15:2 gives a count of 8 but a top task of 14, not 7, so it is
    // refused. --array=5 gives a count of 1 with a minimum of "5", so it is refused too. The
    // minimum is compared as text, so only exactly "0" passes.
    if (count && low && high &&
        (*low != "0" || WholeNumber(*high, 0, kMaxBatchShards) != *count - 1))
      return Refused("the Slurm array runs tasks " + *low + "-" + *high + " (" + *countText +
                     " of them), not 0-" + std::to_string(*count - 1) +
                     ": give the shard count with --shards N (N tasks numbered 0 to N-1)");
  }
  if (!count)
    return Refused(countText
                       ? "SLURM_ARRAY_TASK_COUNT is not a shard count: \"" + *countText + "\""
                       : std::string("--shard auto with JOB_COMPLETION_INDEX needs --shards N "
                                     "(the Job's completions)"));
  // The index must lie below the count. For example, task 4 of a count of 4 is refused with a hint
  // to number the shards from 0.
  const std::optional<int> index = WholeNumber(*indexText, 0, *count - 1);
  if (!index)
    return Refused(
        std::string(indexName) + "=" + *indexText + " is not a shard of " + std::to_string(*count) +
        (countText ? " (shards are numbered from 0: --array=0-" + std::to_string(*count - 1) + ")"
                   : std::string(" (--shards must equal the Job's completions)")));
  return {BatchShard{*index, *count}, {}};
}

}  // namespace pelmora
