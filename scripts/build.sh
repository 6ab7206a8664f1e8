#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into build/ (Release, tests and benchmarks included); every program lands
# in build/bin. With target names only those are built (camvex_tests: every test program and what
# the tests start), else everything.
#   scripts/build.sh [TARGET]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The options are given every time: scripts/demo.sh configures the same folder without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAMVEX_BUILD_TESTS=ON -DCAMVEX_BUILD_BENCH=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build "${targets[@]}"
