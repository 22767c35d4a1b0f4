#!/usr/bin/env bash
# GIF coder speed against netpbm: `pelmora-cli convert` of an 8-bit (256-colour) version of the
# 1280x960 mosaic to GIF against `ppmtogif` of the same pixels, and decoding that GIF with
# `pelmora-cli convert` (to BMP) against `giftopnm`. Prints the mean times and the ratios
# (Pelmora / peer; below 1.0 Pelmora is faster).
# Usage: bench/gif_bench.sh [IMAGE]   (default: the mosaic of the shared test data)
# The build folder is $PELMORA_BUILD (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
image=${1:-${PELMORA_TESTDATA:-/work/shared/testdata}/photos/mosaic1280.png}
cli=${PELMORA_BUILD:-build}/pelmora-cli
for tool in hyperfine ppmtogif giftopnm python3; do
  command -v "$tool" >/dev/null || { echo "gif_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 2; }
done
[[ -x $cli ]] || { echo "gif_bench: build $cli first (see bench/README.md)" >&2; exit 2; }
[[ -f $image ]] || { echo "gif_bench: no image $image" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One 256-colour picture, as an uncompressed 8-bit BMP for Pelmora and as PPM for ppmtogif.
/usr/bin/convert "$image" -colors 256 -type Palette -compress none BMP3:"$work/in8.bmp"
/usr/bin/convert "$work/in8.bmp" "$work/in8.ppm"
ppmtogif "$work/in8.ppm" > "$work/peer.gif" 2>/dev/null
"$cli" convert "$work/in8.bmp" "$work/ours.gif"
echo "input: $image -> 8-bit $(stat -c %s "$work/in8.bmp") bytes;" \
     "GIF sizes: pelmora $(stat -c %s "$work/ours.gif"), ppmtogif $(stat -c %s "$work/peer.gif")"

run() {  # name, pelmora command, peer command
  hyperfine -N --warmup 3 --min-runs 15 --export-json "$work/$1.json" \
    -n pelmora "$2" -n peer "$3" >/dev/null 2>&1 ||
    hyperfine --warmup 3 --min-runs 15 --export-json "$work/$1.json" -n pelmora "$2" -n peer "$3" >/dev/null
  python3 - "$work/$1.json" "$1" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"{sys.argv[2]:7s} pelmora {r['pelmora']*1000:8.2f} ms   peer {r['peer']*1000:8.2f} ms   "
      f"ratio {r['pelmora']/r['peer']:.2f}")
PY
}
# ppmtogif and giftopnm write to standard output; a shell around them costs the same for both.
run encode "sh -c '$cli convert $work/in8.bmp $work/o.gif'" \
           "sh -c 'ppmtogif $work/in8.ppm > $work/p.gif 2>/dev/null'"
run decode "sh -c '$cli convert $work/peer.gif $work/o.bmp'" \
           "sh -c 'giftopnm $work/peer.gif > $work/p.ppm'"
