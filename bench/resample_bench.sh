#!/usr/bin/env bash
# Speed of the similarity measure and of the bilinear resize on a 4000 x 3000 24-bit picture.
#   - MeasureSimilarity against a plain streaming read of the same bytes (the memory floor),
#     both timed by the Google Benchmark program in one run; target: at most 1.5 x the floor.
#   - Resize bilinear 4000 x 3000 -> 2000 x 1500 against ImageMagick's
#     "convert -filter Triangle -resize 50%" on the same pixels; ImageMagick's resize time is its
#     run with the resize minus its run without (reading the picture, writing nothing), so
#     that only the resampling is compared. Target: at most 0.5 x ImageMagick's time.
# Usage: bench/resample_bench.sh [build folder]   (default build-bench, configured here)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
convert=/usr/bin/convert
for tool in cmake hyperfine python3 "$convert"; do
  command -v "$tool" >/dev/null || { echo "resample_bench: $tool is missing (scripts/setup.sh test)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target resample_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$convert" "$root/tests/data/resample/coffee.png" -resize 4000x3000! -type truecolor "BMP3:$work/picture.bmp"
"$convert" "$work/picture.bmp" "$work/picture.mpc"

echo "== Google Benchmark (median of 5) =="
PELMORA_BENCH_IMAGE="$work/picture.bmp" "$build/bench/resample_bench" \
  --benchmark_filter='MeasureSimilarity|StreamingRead|PictureDifferences|ResizeHalf' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/kernels.json" --benchmark_out_format=json

echo "== ImageMagick =="
hyperfine -N -w 2 -r 10 --export-json "$work/im.json" \
  "$convert $work/picture.mpc null:" \
  "$convert $work/picture.mpc -filter Triangle -resize 50% null:" \
  "$convert -limit thread 1 $work/picture.mpc null:" \
  "$convert -limit thread 1 $work/picture.mpc -filter Triangle -resize 50% null:"

python3 - "$work/kernels.json" "$work/im.json" <<'PY'
import json, sys
kernels = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
           if b.get("aggregate_name") == "median"}
def ms(name, field="real_time"):
    b = kernels[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b[field] * scale
im = [r["median"] * 1000 for r in json.load(open(sys.argv[2]))["results"]]
im_resize, im_resize_single = im[1] - im[0], im[3] - im[2]

measure, floor = ms("BM_MeasureSimilarity"), ms("BM_StreamingRead")
resize = ms("BM_ResizeHalf/1")
print()
print(f"MeasureSimilarity 4000x3000 x2:   {measure:8.2f} ms   (cpu {ms('BM_MeasureSimilarity', 'cpu_time'):.2f} ms)")
print(f"streaming read of the same bytes: {floor:8.2f} ms   (cpu {ms('BM_StreamingRead', 'cpu_time'):.2f} ms)")
for path, name in ((0, "plain"), (1, "AVX2"), (2, "AVX-512")):
    key = f"BM_PictureDifferences/{path}"
    if key in kernels and not kernels[key].get("error_occurred"):
        print(f"  row sums alone, {name:7s}:       {ms(key):8.2f} ms   ratio to floor {ms(key) / floor:.2f}")
print(f"ratio to the floor:               {measure / floor:8.2f}   (target <= 1.5)")
print()
print(f"Resize bilinear -> 2000x1500:     {resize:8.2f} ms")
for code, name in ((0, "nearest"), (2, "biquadratic"), (3, "bicubic"), (4, "Hermite")):
    print(f"  Resize {name:12s}             {ms(f'BM_ResizeHalf/{code}'):8.2f} ms")
print(f"ImageMagick Triangle 50%:         {im_resize:8.2f} ms   (one thread {im_resize_single:.2f} ms)")
print(f"ratio to ImageMagick:             {resize / im_resize:8.3f}   (target <= 0.5; one thread {resize / im_resize_single:.3f})")
PY
