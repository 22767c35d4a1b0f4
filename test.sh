#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs the whole test suite: once normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# then the fuzz targets for a minute shared
# between them. The desktop program's tests drive the real window on Qt's offscreen platform
# (no display needed). The Debian package made from the Release build is installed, tried and
# removed in a step of its own; the Slurm job-array test starts a single-node Slurm in another.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build test gui package format
jobs=$(nproc 2>/dev/null || echo 2)

echo "== Layers: no include runs back up a layer"
/usr/bin/python3 scripts/check-layers.py

echo "== Layout: every C++ file follows .clang-format"
scripts/check-format.sh

echo "== Release build and tests"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=ON -DPELMORA_GUI=ON \
  -DPELMORA_WERROR=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$jobs" -LE 'package|slurm'

echo "== Debian package: build, lintian, install, run, remove"
ctest --test-dir build-test --output-on-failure -L package

echo "== Slurm job array on a single-node Slurm"
scripts/setup.sh slurm
PELMORA_REQUIRE_SLURM=1 ctest --test-dir build-test --output-on-failure -L slurm

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZE=ON \
  -DPELMORA_TESTS=ON -DPELMORA_GUI=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'slow|slurm'

echo "== ThreadSanitizer: the parallel analysis and batch tests"
# Only the two test programs whose tests run work on several threads (and the CLI they start).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_TSAN=ON \
  -DPELMORA_TESTS=ON -DPELMORA_GUI=OFF >/dev/null
cmake --build build-tsan --target test_analysis test_batch
# Kernels with wide address randomisation leave no room for the shadow memory of older TSan
# runtimes; running without randomisation avoids that where the system allows it.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "${norandom[@]}" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "^Parallel"

echo "== Fuzzing"
scripts/fuzz.sh "${PELMORA_FUZZ_SECONDS:-60}"
echo "All tests passed."
