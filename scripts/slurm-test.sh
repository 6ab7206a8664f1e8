#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Slurm array job of deploy/slurm on a real Slurm: a single-node cluster on this machine
# (munged, slurmctld and slurmd with a minimal slurm.conf in a scratch folder, loopback only),
# four tasks over a generated scene tree. Checks that every AVI is written exactly once and is
# byte-identical to a one-machine run, that a task cancelled (scancel) and a task killed (SIGKILL)
# halfway leave no unfinished AVI under a final name, and that submitting those tasks again
# completes the tree. Stops everything it started.
#
# Skips (exit 0, with the reason) when Slurm or munge are missing and cannot be installed, or when
# the daemons do not start here (a container without the rights they need).
#   scripts/slurm-test.sh            (needs build/bin/scenetool: scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scenetool=${CAMVEX_SCENETOOL:-$root/build/bin/scenetool}
job_script=$root/deploy/slurm/convert-array.sh
tasks=4
started=$SECONDS

say() { echo "slurm-test: $*"; }
skip() {
    say "SKIPPED: $*"
    exit 0
}
fail() {
    say "FAILED: $*" >&2
    exit 1
}

[[ -x "$scenetool" ]] || fail "$scenetool is missing (scripts/build.sh builds it)"
for tool in ffmpeg jq; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

# Slurm and munge: Debian's packages, installed here when missing (as root), else a skip.
missing=()
for package in slurm-wlm munge; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true) == "install ok installed" ]] ||
        missing+=("$package")
done
if ((${#missing[@]} > 0)); then
    if [[ $(id -u) -ne 0 ]]; then
        skip "${missing[*]} not installed; as root: apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    say "installing ${missing[*]}"
    if ! (export DEBIAN_FRONTEND=noninteractive && apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}") >/dev/null; then
        skip "could not install ${missing[*]} (no package source reachable?)"
    fi
fi
# slurmd starts the tasks under the submitting user's identity, which needs root here.
[[ $(id -u) -eq 0 ]] || skip "slurmd needs root to start jobs; run as root"

scratch=$(mktemp -d /tmp/camvex-slurm.XXXXXX)
chmod 700 "$scratch"
daemon_pids=()
job_ids=()

stop_everything() {
    local status=$?
    set +e
    # Our jobs first, so that no task outlives its slurmd.
    if ((${#job_ids[@]} > 0)) && [[ -n "${SLURM_CONF:-}" ]]; then
        scancel "${job_ids[@]}" 2>/dev/null
        for _ in $(seq 50); do
            [[ -z "$(squeue -h -j "$(IFS=,; echo "${job_ids[*]}")" 2>/dev/null)" ]] && break
            sleep 0.2
        done
    fi
    local pid
    for pid in "${daemon_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${daemon_pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if ((status != 0)) && [[ -z "${CAMVEX_KEEP_SCRATCH:-}" ]]; then
        for log in "$scratch"/*.log; do
            [[ -f "$log" ]] || continue
            echo "---- $(basename "$log") (last lines)" >&2
            tail -n 15 "$log" >&2
        done
    fi
    if [[ -n "${CAMVEX_KEEP_SCRATCH:-}" ]]; then
        say "scratch folder kept: $scratch"
    else
        rm -rf "$scratch"
    fi
    exit "$status"
}
trap stop_everything EXIT
trap 'exit 130' INT TERM

# A port nobody listens on, on the loopback interface.
free_port() {
    local port
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    fail "no free port found"
}

elapsed_since() { awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%.2f", to - from }'; }

# ---- the cluster
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/logs"
dd if=/dev/urandom of="$scratch/munge.key" bs=1024 count=1 status=none
chmod 400 "$scratch/munge.key"
munge_socket=$scratch/munge.sock
munged --foreground --force --key-file="$scratch/munge.key" --socket="$munge_socket" \
    --pid-file="$scratch/munged.pid" --log-file="$scratch/munged.log" --seed-file="$scratch/munged.seed" \
    >"$scratch/munged.out" 2>&1 &
daemon_pids+=($!)
for _ in $(seq 50); do
    [[ -S "$munge_socket" ]] && break
    sleep 0.1
done
munge -S "$munge_socket" -n 2>/dev/null | unmunge -S "$munge_socket" >/dev/null 2>&1 ||
    skip "munged does not start here: $(tail -n 3 "$scratch/munged.out" "$scratch/munged.log" 2>/dev/null | tr '\n' ' ')"

cat >"$scratch/slurm.conf" <<EOF
ClusterName=camvextest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$munge_socket
CredType=cred/munge
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
KillWait=5
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$cpus State=UNKNOWN
PartitionName=camvex Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$scratch/slurm.conf
slurmctld -D -c -f "$SLURM_CONF" >"$scratch/slurmctld.out" 2>&1 &
daemon_pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$scratch/slurmd.out" 2>&1 &
daemon_pids+=($!)
node_up=
for _ in $(seq 100); do
    state=$(sinfo -h -n "$host" -o %T 2>/dev/null || true)
    if [[ "$state" == idle* ]]; then
        node_up=yes
        break
    fi
    for pid in "${daemon_pids[@]}"; do kill -0 "$pid" 2>/dev/null || break 2; done
    sleep 0.2
done
if [[ -z "$node_up" ]]; then
    reason=$(tail -n 2 "$scratch/slurmctld.log" "$scratch/slurmd.log" "$scratch/slurmctld.out" \
        "$scratch/slurmd.out" 2>/dev/null | grep -v '^==>' | grep . | tail -n 3 | tr '\n' ' ')
    skip "the Slurm daemons do not start here (node state '${state:-none}'): $reason"
fi
say "single-node cluster up on $host ($cpus CPUs) in $((SECONDS - started)) s"

# ---- the tree: 3 day folders of 4 cameras, 640x480 frames every 0.2 s with a pause now and then
tree=$scratch/rec
ffmpeg -loglevel error -f lavfi -i testsrc=size=640x480:rate=5 -frames:v 48 -q:v 5 "$scratch/frame%02d.jpg"
awk 'BEGIN { t = 0; for (i = 0; i < 48; i++) { printf "%.3f\n", t; t += (i % 16 == 15) ? 1.4 : 0.2 } }' \
    >"$scratch/times.txt"
for day in 2024-05-04 2024-05-05 2024-05-06; do
    for cam in 1 2 3 4; do
        mkdir -p "$tree/$day"
        "$scenetool" make "$tree/$day/cam${cam}_0800.sce" --start "$day 08:0$cam:00" \
            --times "$scratch/times.txt" "$scratch"/frame*.jpg >/dev/null
    done
done
convert_options=(--fps 25 --codec mjpeg)
avis_in_tree=$("$scenetool" plan "$tree" "$scratch/planned" --json | jq '.convert | length')
say "tree: $avis_in_tree AVI files to write"

# ---- one machine, the reference
jobs_option=()
if "$scenetool" convert --help | grep -q -- '--jobs'; then jobs_option=(--jobs "$cpus"); fi
reference_started=$(date +%s.%N)
"$scenetool" convert "$tree" "$scratch/reference" "${convert_options[@]}" "${jobs_option[@]}" --json \
    >"$scratch/reference.json" 2>"$scratch/reference.err" || fail "the one-machine run failed: $(cat "$scratch/reference.err")"
reference_seconds=$(elapsed_since "$reference_started")
[[ $(jq '.outputs | length' "$scratch/reference.json") -eq $avis_in_tree ]] || fail "the one-machine run wrote $(jq '.outputs | length' "$scratch/reference.json") AVI files"

# submit DEST [SBATCH OPTION]...: the array job over the tree; prints the job id.
submit() {
    local dest=$1
    shift
    sbatch --parsable --chdir="$scratch/logs" --output="$scratch/logs/camvex-convert-%A_%a.log" \
        --cpus-per-task=1 --export="ALL,CAMVEX_SCENETOOL=$scenetool" "$@" \
        "$job_script" "$tree" "$dest" "${convert_options[@]}"
}

# wait_for JOB SECONDS: until no task of the job is pending or running.
wait_for() {
    local deadline=$((SECONDS + $2))
    while [[ -n "$(squeue -h -j "$1" 2>/dev/null)" ]]; do
        ((SECONDS < deadline)) || fail "job $1 still not done after $2 s: $(squeue -h -j "$1" -o '%i %T %R' | tr '\n' ' ')"
        sleep 0.2
    done
}

# task_state JOB TASK: COMPLETED, FAILED, CANCELLED, ...
task_state() { scontrol -o show job "$1_$2" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2; }

# same_as_reference DEST: every AVI under DEST has a twin in the reference with the same bytes.
same_as_reference() {
    local avi relative
    while IFS= read -r -d '' avi; do
        relative=${avi#"$1"/}
        cmp -s "$avi" "$scratch/reference/$relative" ||
            fail "$avi differs from the one-machine run's $relative (an unfinished file under a final name?)"
    done < <(find "$1" -name '*.avi' -print0)
}

# ---- four tasks, one AVI each exactly once
array_started=$(date +%s.%N)
job=$(submit "$scratch/cluster" --array=0-$((tasks - 1)))
job_ids+=("$job")
wait_for "$job" 300
array_seconds=$(elapsed_since "$array_started")
for ((task = 0; task < tasks; task++)); do
    state=$(task_state "$job" "$task")
    [[ "$state" == COMPLETED ]] ||
        fail "task $task ended $state: $(cat "$scratch/logs/camvex-convert-${job}_$task.log")"
    [[ -s "$scratch/logs/camvex-convert-${job}_$task.json" ]] || fail "task $task wrote no summary beside its log"
done
# The README's merge of the summaries.
jq -s '{tasks: length, converted: (map(.converted) | add), skipped: (map(.skipped) | add),
        frames_written: (map(.frames_written) | add), failures: (map(.failures) | add),
        outputs: (map(.outputs) | add)}' "$scratch/logs/camvex-convert-${job}"_*.json >"$scratch/merged.json"
written=$(jq '.outputs | length' "$scratch/merged.json")
distinct=$(jq '.outputs | unique | length' "$scratch/merged.json")
[[ $written -eq $avis_in_tree && $distinct -eq $avis_in_tree ]] ||
    fail "$tasks tasks wrote $written AVI files ($distinct distinct) of $avis_in_tree"
[[ $(jq '.failures | length' "$scratch/merged.json") -eq 0 ]] || fail "failures: $(jq -c .failures "$scratch/merged.json")"
[[ $(find "$scratch/cluster" -type f | wc -l) -eq $avis_in_tree ]] ||
    fail "files besides the AVIs are left: $(find "$scratch/cluster" -type f ! -name '*.avi')"
same_as_reference "$scratch/cluster"
say "$tasks tasks wrote each of the $avis_in_tree AVI files once, byte-identical to one machine's"

# ---- tasks stopped halfway, then submitted again: task 1 cancelled (scancel: SIGTERM, as an
# operator or a time limit does), task 2 killed (SIGKILL, as a dying node or the OOM killer does)
stopped_tasks=(1 2)
declare -A share
for task in "${stopped_tasks[@]}"; do
    share[$task]=$("$scenetool" plan "$tree" "$scratch/killed" --shard "$task/$tasks" --json | jq -r '.convert[].avi')
done
job=$(submit "$scratch/killed" --array=0-$((tasks - 1)))
job_ids+=("$job")
# Halfway: once the task has completed its first AVI and is on to the next.
halfway() {
    local task=$1 first
    first=$(head -n 1 <<<"${share[$task]}")
    local deadline=$((SECONDS + 120))
    until [[ -f "$first" ]]; do
        ((SECONDS < deadline)) || fail "task $task did not write $first within 120 s"
        case "$(task_state "$job" "$task")" in
            RUNNING | PENDING | CONFIGURING) ;;
            *) fail "task $task ended before it could be stopped" ;;
        esac
        sleep 0.05
    done
}
halfway 1
scancel "${job}_1"
halfway 2
# listpids knows the task by its own job id, not by the array's notation.
task_job_id=$(scontrol -o show job "${job}_2" | grep -o '^JobId=[0-9]*' | cut -d= -f2)
pids=$(scontrol listpids "$task_job_id" 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1 }')
[[ -n "$pids" ]] || fail "no processes of task 2 to kill"
kill -KILL $pids
wait_for "$job" 300
same_as_reference "$scratch/killed"
for task in "${stopped_tasks[@]}"; do
    missing=0
    total=0
    while IFS= read -r avi; do
        total=$((total + 1))
        [[ -f "$avi" ]] || missing=$((missing + 1))
    done <<<"${share[$task]}"
    if ((missing == 0)); then
        say "note: task $task had finished its share before it was stopped; that stop tested nothing"
    else
        say "task $task stopped ($(task_state "$job" "$task")) with $missing of its $total AVI files unwritten; no unfinished AVI under a final name"
    fi
done
leftovers=$(find "$scratch/killed" -type f ! -name '*.avi' | wc -l)
rerun=$(submit "$scratch/killed" --array="$(IFS=,; echo "${stopped_tasks[*]}")" \
    --export="ALL,CAMVEX_SCENETOOL=$scenetool,CAMVEX_SHARDS=$tasks")
job_ids+=("$rerun")
wait_for "$rerun" 300
for task in "${stopped_tasks[@]}"; do
    [[ "$(task_state "$rerun" "$task")" == COMPLETED ]] ||
        fail "the resubmitted task $task ended $(task_state "$rerun" "$task"): $(cat "$scratch/logs/camvex-convert-${rerun}_$task.log")"
done
[[ $(find "$scratch/killed" -name '*.avi' | wc -l) -eq $avis_in_tree ]] ||
    fail "after the resubmission $(find "$scratch/killed" -name '*.avi' | wc -l) of $avis_in_tree AVI files exist"
same_as_reference "$scratch/killed"
[[ -z "$("$scenetool" plan "$tree" "$scratch/killed" --json | jq -r '.convert[].avi')" ]] ||
    fail "the plan still lists AVI files after the resubmission"
say "resubmitting tasks ${stopped_tasks[*]} completed the tree ($leftovers other files after the stops, $(find "$scratch/killed" -type f ! -name '*.avi' | wc -l) now)"

printf 'slurm-test: timings: one machine%s %.1f s, %d tasks (1 CPU each, %d CPUs) %.1f s from submission to the last task\n' \
    "${jobs_option[*]:+ (${jobs_option[*]})}" "$reference_seconds" "$tasks" "$cpus" "$array_seconds"
say "passed in $((SECONDS - started)) s"
