#!/usr/bin/env bash
# TIFF reading and writing against libtiff's tiffcp on the same files, in the same run:
# a 1280 x 960 photograph (uncompressed, PackBits) and its dithered bilevel version (G4, G3 2D).
# Prints Pelmora's time / tiffcp's time for each case. Needs hyperfine, ImageMagick, tiffcp.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${PELMORA_CLI:-build/pelmora-cli}
[[ -x "$cli" ]] || { echo "build pelmora-cli first ($cli)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=../shared/testdata/photos/mosaic1280.png
[[ -f "$src" ]] || src=/work/shared/testdata/photos/mosaic1280.png
/usr/bin/convert "$src" -compress none "$work/rgb.tif"
/usr/bin/convert "$src" -monochrome "$work/bw.pbm"
/usr/bin/convert "$work/bw.pbm" -compress none "$work/bw.tif"
tiffcp -c packbits "$work/rgb.tif" "$work/rgb_pb.tif"
tiffcp -c g4 "$work/bw.tif" "$work/bw_g4.tif"
tiffcp -c g3:2d "$work/bw.tif" "$work/bw_g3.tif"

ratio() {  # name, pelmora command, tiffcp command
  hyperfine -N -w 3 -r 20 --export-json "$work/r.json" "$2" "$3" >/dev/null
  python3 - "$1" "$work/r.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[2]))["results"]
print(f"{sys.argv[1]:<28} pelmora {r[0]['mean']*1000:8.2f} ms  tiffcp {r[1]['mean']*1000:8.2f} ms  ratio {r[0]['mean']/r[1]['mean']:.2f}")
PY
}
ratio "read PackBits RGB"  "$cli convert $work/rgb_pb.tif $work/o1.tif" "tiffcp -c none $work/rgb_pb.tif $work/p1.tif"
ratio "write PackBits RGB" "$cli convert $work/rgb.tif $work/o2.tif --compression 13" "tiffcp -c packbits $work/rgb.tif $work/p2.tif"
ratio "read G4"            "$cli convert $work/bw_g4.tif $work/o3.tif" "tiffcp -c none $work/bw_g4.tif $work/p3.tif"
ratio "write G4"           "$cli convert $work/bw.tif $work/o4.tif --compression 18" "tiffcp -c g4 $work/bw.tif $work/p4.tif"
ratio "read G3 2D"         "$cli convert $work/bw_g3.tif $work/o5.tif" "tiffcp -c none $work/bw_g3.tif $work/p5.tif"
