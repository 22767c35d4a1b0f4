#!/usr/bin/env bash
# Times the JPEG codec against libjpeg-turbo side by side in one run, on the same files:
#   pelmora-cli convert mosaic.bmp out.jpg --quality 75   vs  cjpeg -quality 75 -optimize -sample 2x2
#   pelmora-cli convert out.jpg back.bmp                  vs  djpeg -bmp -nosmooth
# for mosaic1280.png (as BMP) and a 4000x3000 upscale of it, and prints time ratios (ours / peer;
# at most 1.0 means at least as fast). Usage: bench/jpeg_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -x "$build/pelmora-cli" ]] || build=build-test
runs=${2:-10}
cli=$(realpath "$build/pelmora-cli")
photo=${PELMORA_TESTDATA:-../shared/testdata}/photos/mosaic1280.png
[[ -f "$photo" ]] || photo=/work/shared/testdata/photos/mosaic1280.png
for tool in cjpeg djpeg /usr/bin/convert; do
  command -v "$tool" >/dev/null || { echo "jpeg_bench: $tool is missing" >&2; exit 1; }
done
[[ -x "$cli" ]] || { echo "jpeg_bench: build $cli first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/convert "$photo" -type truecolor -define bmp:format=bmp3 "$work/mosaic.bmp"
/usr/bin/convert "$photo" -resize '4000x3000!' -type truecolor -define bmp:format=bmp3 "$work/big.bmp"

# Mean wall time in seconds of a command over $runs runs (hyperfine when present).
mean_time() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" --export-json "$work/t.json" "$1" >/dev/null 2>&1
    python3 -c "import json;print(json.load(open('$work/t.json'))['results'][0]['mean'])"
  else
    local start end
    start=$(date +%s.%N)
    for ((i = 0; i < runs; i++)); do $1 >/dev/null; done
    end=$(date +%s.%N)
    python3 -c "print(($end - $start) / $runs)"
  fi
}

ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

printf '%-14s %-7s %10s %10s %7s\n' image step ours_ms peer_ms ratio
for name in mosaic big; do
  bmp="$work/$name.bmp"
  ours_enc=$(mean_time "$cli convert $bmp $work/ours.jpg --quality 75")
  peer_enc=$(mean_time "cjpeg -quality 75 -optimize -sample 2x2 -outfile $work/peer.jpg $bmp")
  # Both decoders read the same file: the one libjpeg-turbo wrote.
  ours_dec=$(mean_time "$cli convert $work/peer.jpg $work/back.bmp")
  peer_dec=$(mean_time "djpeg -bmp -nosmooth -outfile $work/back2.bmp $work/peer.jpg")
  size=$(/usr/bin/identify -format '%wx%h' "$bmp")
  printf '%-14s %-7s %10.1f %10.1f %7s\n' "$size" encode "$(python3 -c "print($ours_enc*1000)")" \
    "$(python3 -c "print($peer_enc*1000)")" "$(ratio "$ours_enc" "$peer_enc")"
  printf '%-14s %-7s %10.1f %10.1f %7s\n' "$size" decode "$(python3 -c "print($ours_dec*1000)")" \
    "$(python3 -c "print($peer_dec*1000)")" "$(ratio "$ours_dec" "$peer_dec")"
done
