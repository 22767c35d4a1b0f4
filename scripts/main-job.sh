#!/usr/bin/env bash
# The main job on the bundled sample: describe it, then write it and read it back.
set -euo pipefail
cli=$1
cd "$(dirname "$0")/.."
sample=samples/chelsea.bmp
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cli" info "$sample"
"$cli" convert "$sample" "$out/roundtrip.bmp"
"$cli" info "$out/roundtrip.bmp"
