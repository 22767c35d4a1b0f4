#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs the whole test suite: once normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets for a minute shared
# between them. The desktop program's tests drive the real window on Qt's offscreen platform
# (no display needed). The Debian package made from the Release build is installed, tried and
# removed in a step of its own.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build test gui package
jobs=$(nproc 2>/dev/null || echo 2)

echo "== Layers: no include runs back up a layer"
/usr/bin/python3 scripts/check-layers.py

echo "== Release build and tests"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=ON -DPELMORA_GUI=ON \
  -DPELMORA_WERROR=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$jobs" -LE package

echo "== Debian package: build, lintian, install, run, remove"
ctest --test-dir build-test --output-on-failure -L package

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZE=ON \
  -DPELMORA_TESTS=ON -DPELMORA_GUI=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE slow

echo "== Fuzzing"
scripts/fuzz.sh "${PELMORA_FUZZ_SECONDS:-60}"
echo "All tests passed."
