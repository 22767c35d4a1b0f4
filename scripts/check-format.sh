#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format; prints the files that do not and exits 1.
# Usage: scripts/check-format.sh [--fix] [FILE...]   (default: every tracked .cpp and .h file)
# --fix rewrites the files in place instead. Needs clang-format-14 (scripts/setup.sh format).
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$format" ]]; then
  echo "check-format: clang-format is not installed (scripts/setup.sh format)" >&2
  exit 2
fi
fix=0
if [[ "${1:-}" == "--fix" ]]; then fix=1; shift; fi
if [[ $# -gt 0 ]]; then
  files=()
  for file in "$@"; do
    # clang-format reads any other file as C++ and would mangle it (a README, a script).
    case "$file" in
      *.cpp | *.h) files+=("$file") ;;
      *) echo "check-format: $file is not a .cpp or .h file; left alone" >&2 ;;
    esac
  done
  [[ ${#files[@]} -gt 0 ]] || exit 0
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
if [[ $fix -eq 1 ]]; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi
bad=0
for file in "${files[@]}"; do
  if ! "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file"
    bad=$((bad + 1))
  fi
done
if [[ $bad -gt 0 ]]; then
  echo "check-format: $bad file(s) differ from .clang-format (scripts/check-format.sh --fix)" >&2
  exit 1
fi
echo "check-format: every file follows .clang-format"
