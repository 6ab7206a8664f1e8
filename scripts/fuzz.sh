#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every libFuzzer target for a bounded time (seconds per target, default 60) from a seed corpus
# the project makes itself. Fails on any finding; a crashing input is left in fuzz-findings/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/configure-sanitize.sh
# Only the fuzz targets and the seed maker: the tests are scripts/sanitize.sh's.
cmake --build build-sanitize --target camvex_fuzzers
corpus=build-sanitize/fuzz-corpus
findings=fuzz-findings
mkdir -p "$corpus" "$findings"
build-sanitize/bin/make_fuzz_seeds "$corpus"
# Inputs that once found a fault seed their target again.
for stored in tests/data/fuzz-regressions/*/; do
    target=$(basename "$stored")
    mkdir -p "$corpus/$target"
    cp "$stored"* "$corpus/$target/" 2>/dev/null || true
done
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for fuzzer in build-sanitize/bin/*_fuzzer; do
    name=$(basename "$fuzzer")
    mkdir -p "$corpus/$name"
    echo "== $name: ${seconds}s"
    # -rss_limit_mb bounds memory per input: an input may not make the program allocate beyond it.
    # -timeout: the slowest stored input (a 1.6 KB frame claiming 80 megapixels) takes a few seconds
    # with the sanitizers; a real hang still shows.
    if ! "$fuzzer" "$corpus/$name" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=30 \
        -artifact_prefix="$findings/$name-" -print_final_stats=1 2>"build-sanitize/$name.log"; then
        echo "$name: FINDING (see $findings/ and build-sanitize/$name.log)" >&2
        tail -40 "build-sanitize/$name.log" >&2
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "build-sanitize/$name.log" || true
done
exit $status
