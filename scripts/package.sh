#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package: a Release build into build/, then cpack -G DEB (dependencies from
# dpkg-shlibdeps). Prints the package's file name; the package lies in build/package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh >&2
rm -f build/package/*.deb
(cd build && cpack -G DEB >&2)
ls build/package/*.deb
