#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the window's four pages ("Main", "Codec", "Properties", "Log") into PNG pictures, offscreen,
# as a first start shows them with the default skin: docs/images/page-<page>.png unless a folder is
# given. Run it after changing the window so the README's picture stays current.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-"$root/docs/images"}
cd "$root"
if [[ ! -x build/bin/camvexAVI-pages ]]; then
    scripts/build.sh
fi
QT_QPA_PLATFORM=offscreen build/bin/camvexAVI-pages "$output"
