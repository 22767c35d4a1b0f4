#!/usr/bin/env bash
# Builds the Debian package pelmora_<version>_<arch>.deb with CPack.
# Usage: scripts/package.sh [BUILD_DIR [OUTPUT_DIR]]
# BUILD_DIR (default build-package) gets a Release build with the window when it is new; an
# existing build folder is reused as it is configured (./test.sh packages its build-test). The
# package lands in OUTPUT_DIR (default: the current folder); its path is the last line printed.
set -euo pipefail
out=$(realpath -m "${2:-.}")
cd "$(dirname "$0")/.."
build=${1:-build-package}
scripts/setup.sh build gui package

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=OFF \
    -DPELMORA_GUI=ON >/dev/null
else
  cmake "$build" >/dev/null  # finds a help2man installed since the folder was configured
fi
cache=$build/CMakeCache.txt
if ! grep -q '^PELMORA_GUI:BOOL=ON' "$cache" || grep -q '^PELMORA_SANITIZE:BOOL=ON' "$cache"; then
  echo "package.sh: $build must be a build with the window and without sanitizers" >&2
  exit 2
fi
if grep -q '^PELMORA_HELP2MAN:FILEPATH=.*NOTFOUND' "$cache"; then
  echo "package.sh: help2man was not found, so there would be no manual pages" >&2
  exit 1
fi
cmake --build "$build"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls -t "$out"/pelmora_*.deb | head -n 1
