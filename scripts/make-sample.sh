#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the bundled sample recording: a small scene tree of two day folders and three scene
# archives (300 frames of 320x240 in all) with a recorder's rhythm: a frame every 0.2 s and now
# and then a pause of some seconds. The frames come from ffmpeg's test source, which shows a
# running counter, so every frame differs visibly.
#   scripts/make-sample.sh [OUTPUT_FOLDER]   (default build/sample)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/sample}
scenetool=$root/build/bin/scenetool
[[ -x "$scenetool" ]] || "$root/scripts/build.sh"
command -v ffmpeg >/dev/null || { echo "make-sample: ffmpeg is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=5 -frames:v 300 -q:v 5 "$work/frame%04d.jpg"

# make_archive FILE START FIRST_FRAME COUNT PAUSE_EVERY
make_archive() {
    local file=$1 start=$2 first=$3 count=$4 pauseEvery=$5
    # Seconds after the start: 0.2 s steps, and a pause of 3.4 s to 7.4 s every pauseEvery frames.
    awk -v n="$count" -v every="$pauseEvery" 'BEGIN {
        t = 0
        for (i = 0; i < n; i++) {
            printf "%.3f\n", t
            t += (i % every == every - 1) ? 3.4 + (i % 5) : 0.2
        }
    }' >"$work/times.txt"
    local frames=()
    for ((k = first; k < first + count; k++)); do frames+=("$(printf '%s/frame%04d.jpg' "$work" "$k")"); done
    mkdir -p "$(dirname "$file")"
    "$scenetool" make "$file" --start "$start" --times "$work/times.txt" "${frames[@]}"
}

rm -rf "$out"
make_archive "$out/2004-03-15/cam1_120000.sce" "2004-03-15 12:00:00" 1 120 40
make_archive "$out/2004-03-15/cam1_134500.sce" "2004-03-15 13:45:00.250" 121 100 33
make_archive "$out/2004-03-16/cam2_080000.sce" "2004-03-16 08:00:00" 221 80 25
echo "sample recording in $out"
