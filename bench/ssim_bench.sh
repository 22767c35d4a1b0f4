#!/usr/bin/env bash
# SSIM of two 12-megapixel (4000 x 3000) pictures next to the RGB/gray similarity of the same
# pair, both timed by the Google Benchmark program in one run (processor time); and
# scikit-image's structural_similarity on the same luma as the peer. Prints:
#   - SSIM alone / MeasureSimilarity            (target: at most 1.5)
#   - the one pass giving all three / MeasureSimilarity
#   - SSIM alone / scikit-image                 (below 1: faster than the peer)
# Usage: bench/ssim_bench.sh [build folder]   (default build-bench, configured here)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
convert=/usr/bin/convert
python=/usr/bin/python3
for tool in cmake "$python" "$convert"; do
  command -v "$tool" >/dev/null || { echo "ssim_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done
"$python" -c 'import skimage.metrics' 2>/dev/null ||
  { echo "ssim_bench: python3-skimage is missing (scripts/setup.sh test)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target resample_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$convert" "$root/tests/data/resample/coffee.png" -resize 4000x3000! -type truecolor "BMP3:$work/picture.bmp"
"$convert" "$work/picture.bmp" -attenuate 0.3 +noise Gaussian -type truecolor "BMP3:$work/noisy.bmp"

echo "== Google Benchmark (median of 5) =="
PELMORA_BENCH_IMAGE="$work/picture.bmp" "$build/bench/resample_bench" \
  --benchmark_filter='BM_MeasureSimilarit|BM_StructuralSimilarity' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/kernels.json" --benchmark_out_format=json

echo "== scikit-image =="
"$python" - "$work/picture.bmp" "$work/noisy.bmp" > "$work/peer.txt" <<'PY'
import sys, time
import numpy as np
from skimage.metrics import structural_similarity

def luma(path):
    data = open(path, 'rb').read()
    offset = int.from_bytes(data[10:14], 'little')
    width = int.from_bytes(data[18:22], 'little', signed=True)
    height = int.from_bytes(data[22:26], 'little', signed=True)
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * abs(height), offset).reshape(abs(height), stride)
    bgr = rows[:, :width * 3].reshape(abs(height), width, 3).astype(np.float64)
    return 0.299 * bgr[:, :, 2] + 0.587 * bgr[:, :, 1] + 0.114 * bgr[:, :, 0]

a, b = luma(sys.argv[1]), luma(sys.argv[2])
times = []
for _ in range(3):
    start = time.process_time()
    structural_similarity(a, b, gaussian_weights=True, sigma=1.5, use_sample_covariance=False,
                          data_range=255)
    times.append(time.process_time() - start)
print(sorted(times)[1] * 1000)
PY
cat "$work/peer.txt"

"$python" - "$work/kernels.json" "$work/peer.txt" <<'PY'
import json, sys
kernels = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
           if b.get("aggregate_name") == "median"}
def ms(name):  # processor time: the machine is shared, wall time is not this program's alone
    b = kernels[name]
    return b["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
peer = float(open(sys.argv[2]).read())
rgb, ssim, both = ms("BM_MeasureSimilarity"), ms("BM_StructuralSimilarity"), ms("BM_MeasureSimilarities")
print()
print(f"RGB/gray similarity 4000x3000:  {rgb:8.2f} ms")
print(f"SSIM alone:                     {ssim:8.2f} ms   ratio {ssim / rgb:.2f}   (target <= 1.5)")
print(f"all three in one pass:          {both:8.2f} ms   ratio {both / rgb:.2f}")
print(f"scikit-image SSIM (peer):       {peer:8.2f} ms   ours / peer {ssim / peer:.3f}")
PY
