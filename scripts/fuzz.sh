#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 and runs them.
# Usage: scripts/fuzz.sh SECONDS [TARGET]
#   TARGET is one of jpeg png gif bmp tiff small webp jxl avif heif roundtrip; without it every target runs and they
#   share the SECONDS between them.
# Each target's corpus is kept between runs in $XDG_CACHE_HOME/pelmora-fuzz/<target> (default
# ~/.cache), so longer runs build on each other; it is seeded from the test images of its formats
# and from the regression inputs. Any sanitizer report, crash, leak, timeout or out-of-memory stops
# the target, keeps the input in build-fuzz/artifacts/<target>/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
only=${2:-}
all_targets=(jpeg png gif bmp tiff small webp jxl avif heif roundtrip)

# File name patterns of each target's seeds (case-insensitive); the round trip makes its own images.
seed_patterns() {
  case "$1" in
    jpeg) echo '*.jpg *.jpeg' ;;
    png) echo '*.png' ;;
    gif) echo '*.gif' ;;
    bmp) echo '*.bmp *.dib *.rle' ;;
    tiff) echo '*.tif *.tiff' ;;
    small) echo '*.tga *.pcx *.sgi *.rgb *.rgba *.bw *.pbm *.pgm *.ppm *.pnm *.ico' ;;
    webp) echo '*.webp' ;;
    jxl) echo '*.jxl' ;;
    avif) echo '*.avif' ;;
    heif) echo '*.heic *.heif *.hif' ;;
    roundtrip) echo '' ;;
    *) return 1 ;;
  esac
}

if [[ -n "$only" ]]; then
  seed_patterns "$only" >/dev/null || { echo "unknown fuzz target: $only" >&2; exit 2; }
  targets=("$only")
else
  targets=("${all_targets[@]}")
fi
per_target=$(( seconds / ${#targets[@]} ))
(( per_target >= 1 )) || per_target=1

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_FUZZ=ON \
  -DPELMORA_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target $(printf 'fuzz_%s ' "${targets[@]}")

cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/pelmora-fuzz
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=()
for target in "${targets[@]}"; do
  corpus=$cache/$target
  seeds=build-fuzz/seeds/$target
  artifacts=build-fuzz/artifacts/$target
  log=build-fuzz/logs/$target.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  rm -rf "$seeds" && mkdir -p "$seeds"
  # Seeds: the target's test images up to 64 KiB and every regression input of its formats.
  read -r -a patterns <<<"$(seed_patterns "$target")"
  for pattern in "${patterns[@]}"; do
    find tests/data fuzz/seeds tests/fuzz-regressions -type f -iname "$pattern" -size -65k 2>/dev/null || true
  done | while read -r f; do
    cp "$f" "$seeds/$(echo "$f" | tr '/' '_')"
  done
  echo "== fuzz_$target for ${per_target}s (corpus $corpus)"
  status=0
  build-fuzz/fuzz/fuzz_"$target" "$corpus" "$seeds" -max_total_time="$per_target" -timeout=10 \
    -rss_limit_mb=2560 -max_len=262144 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$log" 2>&1 || status=$?
  grep -E '^Done [0-9]+ runs' "$log" || true
  if (( status != 0 )); then
    tail -n 40 "$log"
    echo "fuzz_$target FAILED (status $status); input kept in $artifacts/, log in $log"
    failed+=("$target")
  fi
done
if (( ${#failed[@]} )); then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
