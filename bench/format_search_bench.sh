#!/usr/bin/env bash
# The quality search of the library formats (WebP, AVIF, JPEG XL) against the dense optimum:
# for each photo and threshold, the best choice the default search finds, the smallest result
# among every quality 1..100 of the same formats at the same threshold (a sweep of step 1), and
# what the external converters of the earlier defaults (cwebp, avifenc, cjxl, swept 40..100 by 4)
# pick. Prints one line per photo and threshold with the two ratios (search / dense, search /
# converters; 1.000 is the optimum) and the processor time of each run.
# Usage: bench/format_search_bench.sh [PHOTO...]   (default: the photos of shared/testdata)
set -euo pipefail
export PATH=/usr/bin:$PATH
here=$(cd "$(dirname "$0")" && pwd)
cli=${PELMORA_CLI:-$here/../build/pelmora-cli}
photos=("$@")
if [[ ${#photos[@]} -eq 0 ]]; then
  photos=("$here"/../../shared/testdata/photos/*.{png,jpg})
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A settings file of its own: the converters of the earlier defaults, nothing else checked.
export HOME=$work
best_size() {  # prints the best choice's size in bytes (0: none reached the threshold) and CPU s
  local size
  /usr/bin/time -f %U+%S -o "$work/time" "$cli" analyze "$@" --json >"$work/out.json" 2>/dev/null || true
  size=$(/usr/bin/python3 -c '
import json,sys
d=json.load(open(sys.argv[1]))
b=d.get("best") or {}
print((b.get("size") or 0) if b.get("name") not in (None, "Original") else 0)' "$work/out.json")
  echo "$size $(python3 -c "print(round($(cat "$work/time"),2))")"
}
printf '%-22s %-10s %9s %9s %9s %7s %7s %7s %7s\n' photo threshold search dense convert \
  s/dense s/conv cpu-s cpu-conv
for photo in "${photos[@]}"; do
  name=$(basename "$photo")
  /usr/bin/convert "$photo" "$work/$name.ppm"
  for criterion in "rgb 99" "ssim 0.95" "ssim 0.98"; do
    set -- $criterion
    common=(--criterion "$1" --similarity "$2" --no-converters --formats webp,avif,jxl)
    read -r search cpu < <(best_size "$work/$name.ppm" "${common[@]}")
    read -r dense _ < <(best_size "$work/$name.ppm" "${common[@]}" --sweep --quality 1 --step 1)
    read -r conv cpuconv < <(best_size "$work/$name.ppm" --criterion "$1" --similarity "$2" \
      --formats jpeg --no-jpeg --converters 'cwebp webp,avifenc avif,cjxl jxl')
    ratio() { /usr/bin/python3 -c "a,b=$1,$2; print(f'{a/b:.3f}' if a and b else '-')"; }
    printf '%-22s %-10s %9s %9s %9s %7s %7s %7s %7s\n' "$name" "$1 $2" "$search" "$dense" "$conv" \
      "$(ratio "$search" "$dense")" "$(ratio "$search" "$conv")" "$cpu" "$cpuconv"
  done
done
