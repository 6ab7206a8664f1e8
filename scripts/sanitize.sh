#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libraries and the test programs with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/, whose fuzz targets scripts/fuzz.sh builds) and runs
# the whole test suite there. No benchmarks, no fuzz targets here; -O1 with line tables only, which
# is all the sanitizers' reports need and much quicker to compile than -O2 -g.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/configure-sanitize.sh
cmake --build build-sanitize --target camvex_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks inside the system's font and Qt platform libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir build-sanitize --output-on-failure -j2 --timeout 900
