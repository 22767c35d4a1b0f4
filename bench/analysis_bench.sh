#!/usr/bin/env bash
# Speed of a whole analysis with the default options (internal JPEG at 40, 44, ..., 100 and the
# internal GIF; no PNG, no converters) on mosaic1280 (1280 x 960, at the reduction limit, so not
# reduced), against the same work done with peer tools (bench/peer-analysis.sh: cjpeg/djpeg at
# the same qualities, ImageMagick's 256-colour GIF, and ImageMagick's RMSE compare of each
# result) on the same pixels, side by side in one hyperfine run. Target: Pelmora at least 15
# times faster than the peer pipeline.
#   --png   also times the internal PNG stage alone: a run with only PNG minus a run with no
#           candidate at all (reading the image and taking the reference).
# Usage: bench/analysis_bench.sh [--png] [build folder]   (default build-bench, configured here)
set -euo pipefail

png=0
if [[ ${1:-} == --png ]]; then
  png=1
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
convert=/usr/bin/convert
for tool in cmake hyperfine python3 cjpeg djpeg "$convert" /usr/bin/compare; do
  command -v "$tool" >/dev/null || { echo "analysis_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target pelmora-cli >/dev/null
cli=$build/pelmora-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same pixels for both: a 24-bit BMP for Pelmora, a binary PPM for the peer tools.
"$convert" "$root/bench/data/mosaic1280.png" -type truecolor "BMP3:$work/mosaic.bmp"
"$convert" "$root/bench/data/mosaic1280.png" -depth 8 "$work/mosaic.ppm"
# A program folder of its own, without Pelmora.ini: the default options.
export PELMORA_HOME=$work/home
defaults="--no-converters --no-png"

"$cli" analyze "$work/mosaic.bmp" $defaults
echo
# The peer pipeline's ImageMagick must be Debian's, not a wrapper earlier on PATH.

hyperfine -N -w 1 -r 5 --export-json "$work/analysis.json" \
  -n pelmora "$cli analyze $work/mosaic.bmp $defaults" \
  -n peer "/usr/bin/env PATH=/usr/bin:/bin bash $root/bench/peer-analysis.sh $work/mosaic.ppm"

if ((png)); then
  hyperfine -N -w 1 -r 5 --export-json "$work/png.json" \
    -n png-only "$cli analyze $work/mosaic.bmp --no-converters --no-jpeg --no-gif --png" \
    -n no-candidate "$cli analyze $work/mosaic.bmp --no-converters --no-jpeg --no-gif --no-png"
fi

python3 - "$work/analysis.json" "$( ((png)) && echo "$work/png.json")" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, peer = runs["pelmora"]["median"], runs["peer"]["median"]
# Processor time (user + system, children included) is less disturbed by other work on the
# machine than the wall clock; both are shown.
cpu = {k: r["user"] + r["system"] for k, r in runs.items()}
print()
print(f"Pelmora analyze (JPEG 40..100 step 4, GIF): {ours * 1000:9.1f} ms   (cpu {cpu['pelmora'] * 1000:.1f} ms)")
print(f"peer pipeline (cjpeg/djpeg, convert, compare): {peer * 1000:7.1f} ms   (cpu {cpu['peer'] * 1000:.1f} ms)")
print(f"ratio Pelmora / peer: {ours / peer:.4f}   speed-up: {peer / ours:.1f} x   (target >= 15 x)")
print(f"processor time ratio: {cpu['pelmora'] / cpu['peer']:.4f}   speed-up: {cpu['peer'] / cpu['pelmora']:.1f} x")
if len(sys.argv) > 2 and sys.argv[2]:
    png = {r["command"]: r["median"] for r in json.load(open(sys.argv[2]))["results"]}
    stage = png["png-only"] - png["no-candidate"]
    print(f"internal PNG stage alone: {stage * 1000:.1f} ms (run with PNG only {png['png-only'] * 1000:.1f} ms)")
PY
