#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The test command: installs what is missing, builds and runs every test. The normal suite comes
# first, built alone (the test programs and what they start), so a developer sees its result in
# minutes; the rest of the build (benchmarks, package), the cluster, valgrind, package, sanitizer
# and fuzz stages follow. Each stage prints how long it took, and the end the whole time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stage() {
    local name=$1
    shift
    local started=$SECONDS
    echo "== stage: $name"
    "$@"
    echo "== stage: $name took $((SECONDS - started)) s"
}

core_has_no_qt() {
    # The core and the programs' shell beside it stay free of Qt: the window and scenetool sit on top.
    if grep -rn '#include <Q' src/core src/app; then
        echo "error: the core library includes Qt headers" >&2
        return 1
    fi
}

sources_follow_the_style_file() {
    # Every C and C++ source follows .clang-format; `clang-format -i FILE` puts one right.
    git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

sources_carry_the_licence() {
    # Every source and script file names its licence (GPL-3.0-or-later) in an SPDX line.
    local missing
    missing=$(git ls-files '*.c' '*.cpp' '*.h' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' |
        xargs grep -L 'SPDX-License-Identifier: GPL-3.0-or-later' || true)
    if [[ -n "$missing" ]]; then
        echo "error: files without the SPDX licence line:" >&2
        echo "$missing" >&2
        return 1
    fi
}

stage setup scripts/setup.sh build test
stage "core without Qt" core_has_no_qt
stage "source format" sources_follow_the_style_file
stage "licence lines" sources_carry_the_licence
stage "build (test programs)" scripts/build.sh camvex_tests
stage "test suite" ctest --test-dir build --output-on-failure -j2 --timeout 600
echo "== normal suite passed after $SECONDS s"
stage "build (everything else)" scripts/build.sh
# The Slurm array job on a single-node cluster of this machine; it says why when it skips.
stage "slurm array job" scripts/slurm-test.sh
# The AVI writer under valgrind as well: a system call that writes from freed memory (a buffered
# fclose after its buffer is gone) passes AddressSanitizer unseen.
stage "AVI writer under valgrind" valgrind --quiet --error-exitcode=1 --suppressions=scripts/valgrind.supp build/bin/test_avi
# The Debian package: lintian, menu entry, metainfo, and the unpacked copy converting a sample.
stage "debian package" scripts/package-check.sh
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang, build-sanitize/),
# then each fuzz target for a short, bounded time.
stage "sanitizer suite" scripts/sanitize.sh
# The window's run works on a thread beside the GUI thread: its tests under ThreadSanitizer (build-tsan/).
stage "window run under ThreadSanitizer" scripts/tsan-window.sh
stage fuzzing scripts/fuzz.sh "${CAMVEX_FUZZ_SECONDS:-15}"
echo "== test command took $SECONDS s"
