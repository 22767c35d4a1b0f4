#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs that are missing.
# Usage: scripts/setup.sh [build|test|gui|package|converters|slurm|format]...
# "build" is what compiling needs (with the format libraries WebP, AVIF, HEIF, JPEG XL, lcms2); "test" adds the peer tools the tests compare with (and the
# converters, which the converter tests run for real); "gui" adds Qt; "package" adds what the
# Debian package and its manual pages are made and checked with; "converters" the encoders and
# decoders of the default converter set (JPEG, WebP, AVIF, JPEG XL); "slurm" a single-node Slurm
# for the cluster tests; "format" clang-format for scripts/check-format.sh.
set -euo pipefail

want=(cmake ninja-build g++ make pkg-config python3
      libwebp-dev libavif-dev libheif-dev libjxl-dev liblcms2-dev)
converters=(imagemagick libjpeg-turbo-progs webp libavif-bin libjxl-tools)
for group in "$@"; do
  case "$group" in
    build) ;;
    test)
      want+=(libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
             libjpeg-turbo-progs imagemagick netpbm libtiff-tools pngcheck giflib-tools optipng
             hyperfine zlib1g-dev libimage-exiftool-perl python3-skimage python3-pil icc-profiles-free libheif-examples
             "${converters[@]}") ;;
    converters) want+=("${converters[@]}") ;;
    gui) want+=(qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev xvfb xauth) ;;
    package) want+=(help2man dpkg-dev file lintian) ;;
    slurm) want+=(slurm-wlm munge) ;;
    format) want+=(clang-format-14) ;;
    *) echo "setup.sh: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
declare -A seen=()
for pkg in "${want[@]}"; do
  [[ -n "${seen[$pkg]:-}" ]] && continue
  seen[$pkg]=1
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Pelmora needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
