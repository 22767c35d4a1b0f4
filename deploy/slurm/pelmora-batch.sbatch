#!/bin/bash
# Pelmora batch over a whole image library as a Slurm job array: each array task takes the files of
# its own shard (a stable hash of the path relative to INPUT), so the tasks never share a file.
# A task that is killed or cancelled can simply be submitted again: finished files are skipped
# through the journal in OUTPUT/.pelmora-batch/, and no file is written twice.
#
#   sbatch --array=0-15 deploy/slurm/pelmora-batch.sbatch /shared/photos /shared/photos-small
#   pelmora-cli batch-report /shared/photos-small --input /shared/photos
#
# INPUT and OUTPUT must be on a file system every node sees. Options after OUTPUT are passed on to
# `pelmora-cli batch` (for example --similarity 99). PELMORA_HOME names the settings
# folder the tasks share; by default each node uses the user's own.
#SBATCH --job-name=pelmora-batch
#SBATCH --array=0-15
#SBATCH --cpus-per-task=2
#SBATCH --mem-per-cpu=1G
#SBATCH --output=pelmora-batch-%A_%a.out
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: sbatch [--array=0-N] pelmora-batch.sbatch INPUT OUTPUT [batch options]" >&2
  exit 2
fi
input=$1 output=$2
shift 2
exec "${PELMORA_CLI:-pelmora-cli}" batch "$input" "$output" --shard auto "$@"
