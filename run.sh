#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Pelmora (Release: the command line and the desktop
# program) and runs the main job on the bundled sample. Arguments are passed to pelmora-cli
# instead: ./run.sh analyze my.jpg
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build gui
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=OFF -DPELMORA_GUI=ON >/dev/null
cmake --build build --target pelmora-cli pelmora
cli=build/pelmora-cli
# A Pelmora.ini beside the program keeps its settings, logs and work folder in the build folder.
touch build/Pelmora.ini
if [[ $# -gt 0 ]]; then
  exec "$cli" "$@"
fi
exec scripts/main-job.sh "$cli"
