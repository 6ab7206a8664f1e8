#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures build-sanitize/: clang with AddressSanitizer and UndefinedBehaviorSanitizer and the
# libFuzzer targets, no benchmarks. scripts/sanitize.sh builds the tests there, scripts/fuzz.sh the
# fuzz targets, so the libraries are compiled once for both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DCAMVEX_SANITIZE=ON -DCAMVEX_FUZZ=ON -DCAMVEX_BUILD_BENCH=OFF >/dev/null
