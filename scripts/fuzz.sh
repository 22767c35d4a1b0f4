#!/usr/bin/env bash
# Builds the libFuzzer target with clang-14 and runs it on a seed corpus made of the test files.
# Usage: scripts/fuzz.sh [SECONDS]. Fails on any crash, leak, timeout or out-of-memory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_FUZZ=ON \
  -DPELMORA_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target fuzz_load_image
corpus=build-fuzz/corpus
rm -rf "$corpus" && mkdir -p "$corpus"
# Seeds: every test image up to 64 KiB, plus the project's own fuzz seeds.
find tests/data fuzz/seeds -type f -size -65k 2>/dev/null | while read -r f; do
  cp "$f" "$corpus/$(echo "$f" | tr '/' '_')"
done
mkdir -p build-fuzz/artifacts
build-fuzz/fuzz/fuzz_load_image "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
  -max_len=262144 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ \
  2>&1 | tail -n 25
