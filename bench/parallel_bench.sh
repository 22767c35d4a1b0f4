#!/usr/bin/env bash
# How much the workers gain, side by side in one hyperfine run each:
# - the default analysis (JPEG 40..100 step 4 and GIF, no converters) of mosaic1280 (1280 x 960)
#   with --jobs 1 and --jobs 2; target: time(--jobs 1) / time(--jobs 2) at least 1.7 on two cores;
# - a batch of 12 photos of 1 to 12 megapixels (mosaic1280 enlarged, each with its own size)
#   with --jobs 1 and --jobs 2; target: the same ratio at least 1.8.
# The results of both are the same for every --jobs (the tests compare them); only time differs.
# Usage: bench/parallel_bench.sh [build folder]   (default build-bench, configured here)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
convert=/usr/bin/convert
for tool in cmake hyperfine python3 "$convert"; do
  command -v "$tool" >/dev/null || { echo "parallel_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done
cores=$(python3 -c 'import os; print(len(os.sched_getaffinity(0)))')
((cores >= 2)) || echo "parallel_bench: only $cores core here; the ratios cannot reach their targets" >&2

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target pelmora-cli >/dev/null
cli=$build/pelmora-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PELMORA_HOME=$work/home
"$convert" "$root/bench/data/mosaic1280.png" -type truecolor "BMP3:$work/mosaic.bmp"
mkdir -p "$work/photos" "$work/out1" "$work/out2"
for mp in 1 2 3 4 5 6 7 8 9 10 11 12; do
  # w x h = mp megapixels at 4:3.
  size=$(python3 -c "import math; h=round(math.sqrt($mp*1e6*3/4)); print(f'{round(h*4/3)}x{h}')")
  "$convert" "$root/bench/data/mosaic1280.png" -resize "$size!" -quality 92 "$work/photos/p$(printf %02d "$mp").jpg"
done
defaults="--no-converters --no-png"

hyperfine -N -w 1 -r 5 --export-json "$work/analysis.json" \
  -n jobs1 "$cli analyze $work/mosaic.bmp $defaults --jobs 1" \
  -n jobs2 "$cli analyze $work/mosaic.bmp $defaults --jobs 2"
hyperfine -N -r 3 --export-json "$work/batch.json" \
  -n jobs1 "$cli batch $work/photos $work/out1 $defaults --jobs 1" \
  -n jobs2 "$cli batch $work/photos $work/out2 $defaults --jobs 2"
cmp <(cd "$work/out1" && sha256sum ./*) <(cd "$work/out2" && sha256sum ./*) ||
  { echo "parallel_bench: the two batches wrote different files" >&2; exit 1; }

python3 - "$work/analysis.json" "$work/batch.json" <<'PY'
import json, sys
def ratio(path):
    runs = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
    return runs["jobs1"], runs["jobs2"], runs["jobs1"] / runs["jobs2"]
for label, path, target in (("analysis", sys.argv[1], 1.7), ("batch of 12 photos", sys.argv[2], 1.8)):
    one, two, r = ratio(path)
    print(f"{label:20s} --jobs 1 {one * 1000:9.1f} ms   --jobs 2 {two * 1000:9.1f} ms   ratio {r:.2f}   (target >= {target})")
PY
