#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job, quickly from a clean clone: installs only what building and running needs, builds
# scenetool alone (no tests, no benchmarks, no window), makes the bundled sample recording and
# converts it into AVI files (build/sample-output), printing the run's summary and how long each
# step took. scripts/build.sh builds everything else into the same folder later.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Seconds since a `date +%s%N` reading, to the millisecond.
seconds_since() {
    local ms=$((($(date +%s%N) - $1) / 1000000))
    printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}

demo_started=$(date +%s%N)
step() {
    local name=$1
    shift
    local started
    started=$(date +%s%N)
    echo "== demo: $name"
    "$@"
    echo "== demo: $name took $(seconds_since "$started") s"
}

step "set-up (build packages)" scripts/setup.sh build
step configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCAMVEX_BUILD_TESTS=OFF -DCAMVEX_BUILD_BENCH=OFF
step "build scenetool" cmake --build build --target scenetool
step "sample recording" scripts/make-sample.sh build/sample
rm -rf build/sample-output
step convert build/bin/scenetool convert build/sample build/sample-output
echo "== demo: all steps took $(seconds_since "$demo_started") s"
