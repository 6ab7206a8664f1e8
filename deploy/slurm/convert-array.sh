#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One task of a Slurm array job that converts a scene tree on shared storage: task K of N converts
# the AVI files at positions K, K+N, K+2N, ... of the tree's sorted list (scenetool convert
# --shard K/N). Every task of the array must see the same SOURCE and DEST.
#
#   sbatch --array=0-15 deploy/slurm/convert-array.sh SOURCE DEST [CONVERT OPTION]...
#
# The task's summary (scenetool convert --json) is written beside its log, as the log's name with
# .json instead of .log. The task fails (and shows FAILED in sacct) when its run did.
# N is the size of the array. When only some tasks are submitted again (--array=3,7 of a former
# 0-15), give the former size: --export=ALL,CAMVEX_SHARDS=16. CAMVEX_SCENETOOL names the program
# when it is not on the PATH.
#SBATCH --job-name=camvex-convert
#SBATCH --cpus-per-task=2
#SBATCH --output=camvex-convert-%A_%a.log
set -euo pipefail

if (($# < 2)); then
    echo "usage: sbatch --array=0-N-1 $0 SOURCE DEST [CONVERT OPTION]..." >&2
    exit 2
fi
: "${SLURM_ARRAY_TASK_ID:?this script is one task of an array job: sbatch --array=0-N-1 ...}"
source_dir=$1
dest_dir=$2
shift 2
scenetool=${CAMVEX_SCENETOOL:-scenetool}
shards=${CAMVEX_SHARDS:-${SLURM_ARRAY_TASK_COUNT:?}}

# The log Slurm writes for this task; the summary goes beside it.
log=$(scontrol show job "${SLURM_JOB_ID}" 2>/dev/null | sed -n 's/^ *StdOut=//p' | head -n 1 || true)
if [[ -z "$log" ]]; then
    log=${SLURM_SUBMIT_DIR:-.}/camvex-convert-${SLURM_ARRAY_JOB_ID:-$SLURM_JOB_ID}_${SLURM_ARRAY_TASK_ID}.log
fi
summary=${log%.log}.json

# Parallel frame work inside the task where the program offers it.
jobs=()
# The help is read whole: grep -q would leave at the first match, and under pipefail the program's
# write into the closed pipe would make the check fail at random.
if [[ -n "${SLURM_CPUS_PER_TASK:-}" ]] && [[ $("$scenetool" convert --help) == *--jobs* ]]; then
    jobs=(--jobs "$SLURM_CPUS_PER_TASK")
fi

echo "task $SLURM_ARRAY_TASK_ID of $shards on $(hostname): $source_dir -> $dest_dir, summary $summary"
# exec: a signal from scancel reaches the converter itself, which cancels cleanly.
exec "$scenetool" convert "$source_dir" "$dest_dir" --shard "$SLURM_ARRAY_TASK_ID/$shards" "${jobs[@]}" \
    --json "$@" >"$summary"
