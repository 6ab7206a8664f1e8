#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes the bundled sample recording and runs
# scenetool on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh
scripts/make-sample.sh build/sample
build/bin/scenetool info build/sample/2004-03-15/cam1_120000.sce
