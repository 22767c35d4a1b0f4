// Which shard a file belongs to, and how a worker learns its shard from the command line or
// from its scheduler's environment.
#include <gtest/gtest.h>

#include <map>

#include "batch/batch_shard.h"

namespace pelmora {
namespace {

TEST(BatchShard, TheStandardCrc32OfTheNameModuloTheCount) {
  // CRC-32 of "123456789" is 0xCBF43926 (the check value of the ZIP and PNG CRC); the shard is
  // fixed by it on every machine.
  for (int n = 1; n <= 7; ++n)
    EXPECT_EQ(BatchShardOf("123456789", n), static_cast<int>(0xCBF43926u % n));
  EXPECT_EQ(BatchShardOf("", 5), 0);  // CRC-32 of nothing is 0
  // The bytes as they are: a name in UTF-8 and the same letters in Latin-1 are different files.
  EXPECT_EQ(BatchShardOf("caf\xC3\xA9.jpg", 1000000), static_cast<int>(0x64CFFA3Eu % 1000000));
  EXPECT_NE(BatchShardOf("caf\xC3\xA9.jpg", 1000000), BatchShardOf("caf\xE9.jpg", 1000000));
}

TEST(BatchShard, ParsesKOfN) {
  struct Case {
    const char* text;
    int index;  // -1: refused
    int count;
  };
  const Case cases[] = {
      {"0/1", 0, 1},   {"3/4", 3, 4},   {"0/1000000", 0, 1000000}, {"4/4", -1, 0},
      {"-1/4", -1, 0}, {"1/0", -1, 0},  {"1/1000001", -1, 0},      {"1", -1, 0},
      {"1/", -1, 0},   {"/4", -1, 0},   {"1/4x", -1, 0},           {" 1/4", -1, 0},
      {"+1/4", -1, 0}, {"auto", -1, 0}, {"1/2/3", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BatchShardChoice choice = ParseBatchShard(c.text);
    if (c.index < 0) {
      EXPECT_FALSE(choice.shard);
      EXPECT_NE(choice.error.find(c.text), std::string::npos) << choice.error;
    } else {
      ASSERT_TRUE(choice.shard) << choice.error;
      EXPECT_EQ(choice.shard->index, c.index);
      EXPECT_EQ(choice.shard->count, c.count);
      EXPECT_EQ(choice.shard->Text(), c.text);
    }
  }
}

TEST(BatchShard, ComesFromSlurmOrKubernetes) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::optional<int> shards;
    int index;  // -1: refused, with `error` in the message
    int count;
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
      {"Slurm array task", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {}, 2, 4, ""},
      // One task of an array submitted again on its own (--array=2) says the count itself.
      {"Slurm task again", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "1"}}, 4, 2, 4, ""},
      {"Slurm array 0-3",
       {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "3"}}, {}, 3, 4, ""},
      // Steps or a single task again leave shards out: the count must be given.
      {"Slurm array with a step",
       {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "6"}}, {}, -1, 0, "--shards N"},
      {"Slurm single task again",
       {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "1"}, {"SLURM_ARRAY_TASK_MIN", "2"},
        {"SLURM_ARRAY_TASK_MAX", "2"}}, {}, -1, 0, "tasks 2-2"},
      {"Slurm single task with --shards",
       {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "1"}, {"SLURM_ARRAY_TASK_MIN", "2"},
        {"SLURM_ARRAY_TASK_MAX", "2"}}, 4, 2, 4, ""},
      {"Slurm array from 1",
       {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {}, -1, 0, "--array=0-3"},
      {"Slurm count unreadable",
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "x"}}, {}, -1, 0, "\"x\""},
      {"Kubernetes", {{"JOB_COMPLETION_INDEX", "1"}}, 3, 1, 3, ""},
      {"Kubernetes without --shards", {{"JOB_COMPLETION_INDEX", "1"}}, {}, -1, 0, "--shards"},
      {"Kubernetes past the count", {{"JOB_COMPLETION_INDEX", "3"}}, 3, -1, 0, "completions"},
      {"Kubernetes index unreadable", {{"JOB_COMPLETION_INDEX", "one"}}, 3, -1, 0, "one"},
      // A Slurm array task that also runs inside a pod keeps to Slurm's numbering.
      {"both",
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}, {"JOB_COMPLETION_INDEX", "5"}},
       {}, 0, 2, ""},
      {"neither", {}, 4, -1, 0, "SLURM_ARRAY_TASK_ID"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BatchShardChoice choice = BatchShardFromEnvironment(
        [&](const char* name) -> std::optional<std::string> {
          const auto it = c.environment.find(name);
          if (it == c.environment.end()) return std::nullopt;
          return it->second;
        },
        c.shards);
    if (c.index < 0) {
      EXPECT_FALSE(choice.shard);
      EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
    } else {
      ASSERT_TRUE(choice.shard) << choice.error;
      EXPECT_EQ(choice.shard->index, c.index);
      EXPECT_EQ(choice.shard->count, c.count);
    }
  }
}

}  // namespace
}  // namespace pelmora
