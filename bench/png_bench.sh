#!/usr/bin/env bash
# PNG codec speed against libpng + zlib, side by side in one run, for the 1280x960 mosaic and
# its 4000x3000 upscale:
#   encode: `pelmora-cli convert X.bmp X.png --quality 100` (the level the analysis uses)
#           against `pnmtopng -compression 9` of the same pixels as PPM;
#   decode: `pelmora-cli convert X.png X.bmp` against `pngtopnm X.png`, both on the file
#           pnmtopng wrote.
# Prints the mean times and the ratios (Pelmora / peer; below 1.0 Pelmora is faster).
# Usage: bench/png_bench.sh [RUNS]   (runs per command, default 5; the upscale uses half)
# The build folder is $PELMORA_BUILD (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
image=tests/data/photos/mosaic1280.png
cli=$(realpath -m "${PELMORA_BUILD:-build}/pelmora-cli")
for tool in hyperfine pnmtopng pngtopnm python3; do
  command -v "$tool" >/dev/null || { echo "png_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done
[[ -x $cli ]] || { echo "png_bench: build $cli first (see bench/README.md)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngtopnm "$image" > "$work/mosaic1280.ppm"
/usr/bin/convert "$work/mosaic1280.ppm" -resize '4000x3000!' "$work/mosaic4000.ppm"
for name in mosaic1280 mosaic4000; do
  /usr/bin/convert "$work/$name.ppm" BMP3:"$work/$name.bmp"
  pnmtopng -compression 9 "$work/$name.ppm" > "$work/$name.peer.png"
  "$cli" convert "$work/$name.bmp" "$work/$name.ours.png" --quality 100
  echo "$name: PNG sizes pelmora $(stat -c %s "$work/$name.ours.png")," \
       "pnmtopng -compression 9 $(stat -c %s "$work/$name.peer.png")"
done

run() {  # label, runs, pelmora command, peer command
  hyperfine --warmup 1 --runs "$2" --export-json "$work/t.json" -n pelmora "$3" -n peer "$4" >/dev/null
  python3 - "$work/t.json" "$1" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"{sys.argv[2]:18s} pelmora {r['pelmora']:8.3f} s   peer {r['peer']:8.3f} s   "
      f"ratio {r['pelmora']/r['peer']:.2f}")
PY
}
for name in mosaic1280 mosaic4000; do
  n=$runs
  [[ $name == mosaic4000 ]] && n=$(( (runs + 1) / 2 ))
  w="$work/$name"
  # pnmtopng and pngtopnm write to standard output; the shell around them costs both the same.
  run "$name encode" "$n" "sh -c '$cli convert $w.bmp $w.o.png --quality 100'" \
    "sh -c 'pnmtopng -compression 9 $w.ppm > $w.p.png'"
  run "$name decode" "$n" "sh -c '$cli convert $w.peer.png $w.o.bmp'" \
    "sh -c 'pngtopnm $w.peer.png > $w.p.ppm'"
done
