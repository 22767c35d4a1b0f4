#!/usr/bin/env bash
# PNG codec against libpng + zlib, side by side in one run:
#   encode: pelmora-cli convert X.bmp X.png --quality 100 (the level the analysis uses)
#           vs pnmtopng -compression 9 on the same pixels as PPM;
#   decode: pelmora-cli convert X.png X.bmp vs pngtopnm X.png, on the file pnmtopng wrote;
# for mosaic1280 and its 4000x3000 upscale. Prints the mean times and pelmora / peer ratios.
# Usage: bench/png_bench.sh [RUNS]   (PELMORA_CLI overrides the pelmora-cli used)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cli=${PELMORA_CLI:-build-test/pelmora-cli}
if [[ ! -x "$cli" ]]; then
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-test --target pelmora-cli >/dev/null
fi
cli=$(realpath "$cli")
for tool in pnmtopng pngtopnm /usr/bin/convert python3; do
  command -v "$tool" >/dev/null || { echo "png_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=tests/data/photos/mosaic1280.png
pngtopnm "$src" >"$work/mosaic1280.ppm"
/usr/bin/convert "$work/mosaic1280.ppm" -resize '4000x3000!' "$work/mosaic4000.ppm"
for name in mosaic1280 mosaic4000; do
  /usr/bin/convert "$work/$name.ppm" "BMP3:$work/$name.bmp"
  pnmtopng -compression 9 "$work/$name.ppm" >"$work/$name.z9.png"
done

# Mean wall time of a command in seconds, over $runs runs after one warm-up.
mean_time() {
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" --style none --export-json "$work/t.json" "$1" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/t.json"
  else
    bash -c "$1" >/dev/null 2>&1
    local start end
    start=$(date +%s.%N)
    for ((i = 0; i < runs; i++)); do bash -c "$1" >/dev/null 2>&1; done
    end=$(date +%s.%N)
    python3 -c "print(($end - $start) / $runs)"
  fi
}

printf '%-11s %-7s %12s %12s %8s\n' image step pelmora_s peer_s ratio
for name in mosaic1280 mosaic4000; do
  w="$work/$name"
  ours=$(mean_time "'$cli' convert '$w.bmp' '$w.out.png' --quality 100")
  peer=$(mean_time "pnmtopng -compression 9 '$w.ppm' >'$w.peer.png'")
  python3 -c "print('%-11s %-7s %12.3f %12.3f %7.2fx' % ('$name', 'encode', $ours, $peer, $ours / $peer))"
  ours=$(mean_time "'$cli' convert '$w.z9.png' '$w.back.bmp'")
  peer=$(mean_time "pngtopnm '$w.z9.png' >'$w.back.ppm'")
  python3 -c "print('%-11s %-7s %12.3f %12.3f %7.2fx' % ('$name', 'decode', $ours, $peer, $ours / $peer))"
  printf '%-11s sizes   pelmora %s bytes, zlib level 9 %s bytes\n' "$name" "$(stat -c %s "$w.out.png")" \
    "$(stat -c %s "$w.peer.png")"
done
