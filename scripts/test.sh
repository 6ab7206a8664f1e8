#!/usr/bin/env bash
# The test command: installs what is missing, builds and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
# The core stays free of Qt: the window and scenetool sit on top of it.
if grep -rn '#include <Q' src/core; then
    echo "error: the core library includes Qt headers" >&2
    exit 1
fi
scripts/build.sh
ctest --test-dir build --output-on-failure -j2 --timeout 600
# The AVI writer under valgrind as well: a system call that writes from freed memory (a buffered
# fclose after its buffer is gone) passes AddressSanitizer unseen.
valgrind --quiet --error-exitcode=1 --suppressions=scripts/valgrind.supp build/bin/test_avi
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang, build-sanitize/),
# then each fuzz target for a short, bounded time.
scripts/sanitize.sh
scripts/fuzz.sh "${CAMVEX_FUZZ_SECONDS:-15}"
