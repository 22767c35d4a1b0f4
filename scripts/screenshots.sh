#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/*.png) from the real window on a virtual X
# display, driven by tests/app/screenshot_tour.cpp: the bundled sample is opened and analysed
# from the command line with two external converters (ImageMagick's JPEG over the quality range,
# and its GIF), then the Batch tab runs over a few images of the test data. The window is
# 1300 x 900; the last picture shows the Analysis tab at the size of a first start. Rerun it
# after the window changes.
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
scripts/setup.sh build test gui
# The tour is a tool beside the GUI tests, built on demand; the program itself has no part of it.
build=${PELMORA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_GUI=ON -DPELMORA_TESTS=ON >/dev/null
cmake --build "$build" --target pelmora_screenshots

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/in" "$home/out" "$out"
cp samples/chelsea.bmp tests/data/jpeg/testorig.jpg tests/data/resample/coffee.png \
   tests/data/jpeg/hubble_deep_field.jpg tests/data/gif/sample_1.gif "$home/in/"
# ImageMagick by its real path: some machines put a wrapper named convert earlier on PATH.
convert=$(command -v /usr/bin/convert || command -v convert)
cat > "$home/Pelmora.ini" <<INI
[Main]
WindowState=wsNormal
Left=0
Top=0
Width=1300
Height=900
[Analyze]
StepIndex=2
JpgUserQuality=40
GifCheck=1
PngCheck=0
Labels=1
OtherLabels=1
[Batch]
InputFolder=$home/in
OutputFolder=$home/out
FilterIndex=0
[Converters]
ConvertersCount=2
Name1=IM
Extension1=jpg
FileName1=$convert
Parameters1=<InputFile> -quality <Quality> <OutputFile>
Color1=40191
Checked1=1
Name2=IM
Extension2=gif
FileName2=$convert
Parameters2=<InputFile> -colors 256 <OutputFile>
Color2=16711680
Checked2=1
INI

PELMORA_HOME="$home" xvfb-run -a -s "-screen 0 1400x1000x24" \
  "$build"/tests/app/pelmora_screenshots "$(realpath "$out")" samples/chelsea.bmp
ls -l "$out"/{images,analysis,converters,batch,analysis-first-start}.png
