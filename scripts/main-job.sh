#!/usr/bin/env bash
# The main job on the bundled sample: describe it, then analyse it with the options of
# Pelmora.ini (every candidate, the best choice and its size line) and draw the graph.
set -euo pipefail
cli=$1
cd "$(dirname "$0")/.."
sample=samples/chelsea.bmp
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cli" info "$sample"
echo
"$cli" analyze "$sample" --plot "$out/graph.svg"
echo
echo "Graph: $(wc -c <"$out/graph.svg") bytes of SVG"
