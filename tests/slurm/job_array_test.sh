#!/usr/bin/env bash
# deploy/slurm/pelmora-batch.sbatch on a real single-node Slurm (scripts/slurm-local.sh), as a
# user runs it on a cluster: a 4-task job array over a folder of about 40 pictures of several
# formats and sizes must give byte for byte what one `pelmora-cli batch` gives, batch-report must
# add up to the same counters, and after one task is cancelled in the middle of its run a second
# submission must finish the rest without doing any finished file again and without losing one.
#
#   tests/slurm/job_array_test.sh PELMORA_CLI
#
# Needs root (the Slurm daemons run as root). Without root or without Slurm's programs it skips
# (exit 77), unless PELMORA_REQUIRE_SLURM=1 (./test.sh), where that is a failure.
set -euo pipefail
cli=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
export PATH=/usr/bin:/bin:/usr/sbin:/sbin:$PATH

fail() { echo "FAIL: $*" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]] || ! command -v sbatch >/dev/null || ! command -v slurmctld >/dev/null ||
   ! command -v munged >/dev/null; then
  why="needs root and slurm-wlm + munge (scripts/setup.sh slurm)"
  [[ ${PELMORA_REQUIRE_SLURM:-0} == 1 ]] && fail "$why"
  echo "skipped: $why"
  exit 77
fi

work=$(mktemp -d /tmp/pelmora-slurm-test.XXXXXX)
export PELMORA_SLURM_DIR=$work/slurm
# Two free ports side by side (slurmctld, slurmd), so that a Slurm of the machine or another run
# of this test is not disturbed.
PELMORA_SLURM_PORT=$(python3 - <<'EOF'
import random, socket
for _ in range(500):
    port = random.randrange(20000, 60000, 2)
    socks = []
    try:
        for p in (port, port + 1):
            s = socket.socket()
            socks.append(s)
            s.bind(("0.0.0.0", p))
        print(port)
        break
    except OSError:
        pass
    finally:
        for s in socks:
            s.close()
EOF
)
export PELMORA_SLURM_PORT
cleanup() {
  "$repo/scripts/slurm-local.sh" stop || true
  rm -rf "$work"
}
trap cleanup EXIT
"$repo/scripts/slurm-local.sh" start >/dev/null
eval "$("$repo/scripts/slurm-local.sh" env)"

# The pictures: BMP, PNG, JPEG, GIF and TIFF from 24x16 to about 220x160, photographic noise,
# gradients and flat patterns, so that some become smaller files and some are copied as they are;
# one name with spaces and one with UTF-8 letters.
in=$work/in
mkdir -p "$in" "$work/logs"
exts=(bmp png jpg gif tif)
for i in $(seq 0 39); do
  name=$(printf 'photo-%02d' "$i")
  [[ $i == 7 ]] && name="shop window 07"
  [[ $i == 12 ]] && name="café-12"
  case $((i % 3)) in
    0) source=plasma:fractal ;;
    1) source=gradient:red-blue ;;
    2) source=pattern:checkerboard ;;
  esac
  convert -seed "$i" -size "$((24 + i * 37 % 200))x$((16 + i * 53 % 150))" "$source" -depth 8 \
    "$in/$name.${exts[i % 5]}"
done

# Settings shared by every task, with a converter that notes each file it is given and can be
# made slow (PELMORA_TEST_DELAY), so that a task can be cancelled while it works. It never
# gives a result, so it does not change what the internal coders choose.
export PELMORA_HOME=$work/home PELMORA_TEST_LOG=$work/analysed.log PELMORA_TEST_DELAY=0
mkdir -p "$PELMORA_HOME"
cat >"$work/converter.sh" <<'EOF'
#!/bin/sh
echo "$1" >>"$PELMORA_TEST_LOG"
sleep "$PELMORA_TEST_DELAY"
exit 1
EOF
chmod +x "$work/converter.sh"
printf '[Converters]\nConvertersCount=1\nName1=Wait\nExtension1=bmp\nFileName1=%s\nParameters1=<InputFile> <OutputFile>\nChecked1=1\n' \
  "$work/converter.sh" >"$PELMORA_HOME/Pelmora.ini"
export PELMORA_CLI=$cli

"$cli" batch "$in" "$work/single" --json >"$work/single.json" 2>"$work/single.err" ||
  fail "the single batch failed: $(cat "$work/single.err")"

counters() {  # processed optimized savedBytes of a --json output
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(d["processed"], d["optimized"], d["savedBytes"])' "$1"
}
read -r processed optimized saved < <(counters "$work/single.json")
[[ $processed == 40 && $optimized -gt 0 && $optimized -lt 40 ]] ||
  fail "the pictures should give some smaller files and some copies: $processed $optimized"

submit() {  # OUTPUT [sbatch options]: the job's id
  local out=$1
  shift
  sbatch --parsable --array=0-3 --cpus-per-task=1 --chdir="$work" \
    --output="$work/logs/%A_%a.out" "$@" "$repo/deploy/slurm/pelmora-batch.sbatch" "$in" "$out"
}

# Every file has exactly one journal line, in the journal of its shard by zlib's CRC-32 of its
# name (an implementation of the hash other than the program's own).
check_journals() {
  python3 - "$in" "$1" <<'EOF' || fail "journals of $1"
import json, os, sys, zlib
inputs, out = sys.argv[1], sys.argv[2]
files = sorted(os.listdir(inputs))
seen = {}
folder = os.path.join(out, ".pelmora-batch")
for journal in sorted(os.listdir(folder)):
    for line in open(os.path.join(folder, journal), encoding="utf-8"):
        name = json.loads(line)["file"]
        shard = zlib.crc32(name.encode()) % 4
        if journal != f"shard-{shard}-of-4.jsonl":
            sys.exit(f"{name} (shard {shard}) is in {journal}")
        seen[name] = seen.get(name, 0) + 1
twice = [f for f, n in seen.items() if n != 1]
missing = [f for f in files if f not in seen]
if twice or missing or len(seen) != len(files):
    sys.exit(f"recorded more than once: {twice}; not recorded: {missing}")
EOF
}

# The folder holds exactly what one batch gives, byte for byte, and no scratch left behind.
check_same_as_single() {
  diff -r --exclude=.pelmora-batch "$work/single" "$1" >&2 || fail "$1 differs from one batch"
}

check_report() {
  local status=0
  "$cli" batch-report "$1" --json --input "$in" >"$work/report.json" 2>"$work/report.err" || status=$?
  [[ $status == 0 ]] || fail "batch-report $1 exited $status: $(cat "$work/report.err")"
  [[ $(counters "$work/report.json") == "$processed $optimized $saved" ]] ||
    fail "batch-report totals $(counters "$work/report.json") differ from one batch's $processed $optimized $saved"
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(d["withoutRow"] != [] or len(d["rows"]) != 40)' \
    "$work/report.json" || fail "batch-report names files without a row"
}

echo "== a 4-task array gives what one batch gives"
job=$(submit "$work/array" --wait) || fail "the array job failed: $(tail -n 5 "$work"/logs/*.out)"
[[ $(ls "$work/logs" | grep -c "^${job}_") == 4 ]] || fail "the array did not run 4 tasks"
check_same_as_single "$work/array"
check_journals "$work/array"
check_report "$work/array"

echo "== a task cancelled in the middle of its run, then the array again"
# The largest shard is cancelled, after its first file and well before its last.
read -r shard size < <(python3 - "$in" <<'EOF'
import os, sys, zlib
counts = [0] * 4
for name in os.listdir(sys.argv[1]):
    counts[zlib.crc32(name.encode()) % 4] += 1
print(max(range(4), key=lambda k: counts[k]), max(counts))
EOF
)
[[ $size -ge 4 ]] || fail "shard $shard has only $size files"
out=$work/resumed
journal=$out/.pelmora-batch/shard-$shard-of-4.jsonl
job=$(PELMORA_TEST_DELAY=1 submit "$out")
for _ in $(seq 1200); do
  [[ -s $journal ]] && break
  sleep 0.1
done
[[ -s $journal ]] || fail "task $shard wrote no journal line"
scancel "${job}_$shard"
for _ in $(seq 1200); do
  [[ -z $(squeue -h -j "$job" 2>/dev/null) ]] && break
  sleep 0.2
done
[[ -z $(squeue -h -j "$job") ]] || fail "the job did not end"
grep -q CANCELLED "$work/logs/${job}_$shard.out" || fail "task $shard was not cancelled"
finished=$(wc -l <"$journal")
[[ $finished -ge 1 && $finished -lt $size ]] ||
  fail "task $shard finished $finished of $size files before it was cancelled"
# What the cancelled task left is whole: every file it wrote is one batch's file, no scratch.
for f in "$out"/* "$out"/.pelmora-*; do
  [[ -e $f ]] || continue
  [[ $(basename "$f") == .pelmora-batch ]] && continue
  cmp -s "$f" "$work/single/$(basename "$f")" || fail "left after the cancel: $f"
done
done_before=$(python3 -c '
import json, os, sys
folder = os.path.join(sys.argv[1], ".pelmora-batch")
for journal in os.listdir(folder):
    for line in open(os.path.join(folder, journal), encoding="utf-8"):
        print(json.loads(line)["file"])' "$out")
: >"$PELMORA_TEST_LOG"
job=$(submit "$out" --wait) || fail "the second submission failed: $(tail -n 5 "$work"/logs/*.out)"
# Nothing finished before was analysed again, and the cancelled shard's rest was done.
while IFS= read -r name; do
  grep -qxF "$in/$name" "$PELMORA_TEST_LOG" && fail "$name was done twice"
done <<<"$done_before"
again=$(wc -l <"$PELMORA_TEST_LOG")
[[ $again == $((40 - $(wc -l <<<"$done_before"))) ]] ||
  fail "the second submission analysed $again files; $(wc -l <<<"$done_before") of 40 were done"
check_same_as_single "$out"
check_journals "$out"
check_report "$out"
echo "slurm job array: all checks passed"
