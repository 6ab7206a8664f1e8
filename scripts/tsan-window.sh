#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's run tests under ThreadSanitizer: the run works on a thread of its own beside the GUI
# thread, and every hand-over between the two (events, the stop token, the live settings, closing
# during a run) is checked here. Only the window's tests are built (clang, build-tsan/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Line tables are all a report's stacks need; full debug information doubles the compile time.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DCAMVEX_TSAN=ON -DCAMVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --target test_window
# Qt's own libraries are not instrumented: what they do inside themselves is theirs to answer for.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
QT_QPA_PLATFORM=offscreen build-tsan/bin/test_window --gtest_filter='WindowRun*:WindowRunTree*'
