#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main job: installs what is missing, builds, makes the bundled sample recording and converts
# it into AVI files (build/sample-output), printing the run's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh
scripts/make-sample.sh build/sample
rm -rf build/sample-output
build/bin/scenetool convert build/sample build/sample-output
