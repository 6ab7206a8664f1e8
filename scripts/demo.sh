#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes the bundled sample recording and runs
# scenetool on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh
build/bin/scenetool version
