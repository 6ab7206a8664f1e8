#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A case export from a day of recordings: 4 cameras at 10 pictures a second in hourly archives,
# a 30-second window in the last hour exported with `scenetool export` (index scan and conversion).
# Prints the wall and processor time for a day of 1 hour and of 24 hours of recordings side by side,
# with the records the scan read: the time should follow the frames in the window, not the day.
# The archives are laid out as a recorder writes them (each frame behind its length, one index
# record per frame); to keep the tree small every archive cycles through the same 50 pictures.
#
# usage: bench/case_export.sh [SIZE]   (default 768x576)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-768x576}
scenetool="$root/build/bin/scenetool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

mkdir -p "$work/jpeg"
ffmpeg -v error -f lavfi -i "testsrc=size=$size:rate=10" -frames:v 50 -q:v 4 "$work/jpeg/f%03d.jpg"

# $1 = folder, $2 = hours of recording ending 2006-05-04 24:00.
make_day() {
    python3 - "$1" "$2" "$work/jpeg" <<'PY'
import os, struct, sys, glob, datetime
folder, hours, jpegs = sys.argv[1], int(sys.argv[2]), sorted(glob.glob(sys.argv[3] + "/*.jpg"))
pictures = [open(p, "rb").read() for p in jpegs]
data = b""
offsets = []
for picture in pictures:
    data += struct.pack("<i", len(picture))
    offsets.append((len(data), len(picture)))
    data += picture
epoch = datetime.datetime(1899, 12, 30)
day = (datetime.datetime(2006, 5, 4) - epoch).days
per_hour = 36000  # 10 a second
for camera in range(1, 5):
    os.makedirs(f"{folder}/2006-05-04", exist_ok=True)
    for hour in range(24 - hours, 24):
        name = f"{folder}/2006-05-04/cam{camera}_{hour:02d}0000"
        with open(name + ".sce", "wb") as sce:
            sce.write(data)
        records = bytearray()
        for k in range(per_hour):
            # Cameras start a few milliseconds apart, as real ones do.
            ms = hour * 3600000 + k * 100 + camera * 7
            offset, length = offsets[k % len(offsets)]
            records += struct.pack("<iidd", offset, length, 0.0 if k == 0 else 0.1 / 86400, day + ms / 86400000)
        with open(name + ".scd", "wb") as scd:
            scd.write(records)
PY
}

measure() {  # $1 = hours
    local day="$work/day$1" out="$work/case$1"
    make_day "$day" "$1"
    local best=999 cpu=0
    for round in 1 2; do
        rm -rf "$out"
        local start end usage
        start=$(date +%s.%N)
        usage=$( { /usr/bin/time -f "%U %S" "$scenetool" export "$day" "$out" --from 2006-05-04T23:30:00 \
            --to 2006-05-04T23:30:30 --codec mjpeg --fps 10 --json >/dev/null; } 2>&1 | tail -1)
        end=$(date +%s.%N)
        local wall
        wall=$(echo "$end - $start" | bc)
        if (($(echo "$wall < $best" | bc))); then
            best=$wall
            cpu=$(echo "$usage" | awk '{print $1 + $2}')
        fi
    done
    local bytes
    bytes=$(du -sb "$day" | cut -f1)
    printf "%2d h of recordings (4 cameras, %6d index records, %5d MB): %6.2f s wall, %6.2f s processor\n" \
        "$1" $((4 * $1 * 36000)) $((bytes / 1000000)) "$best" "$cpu"
    echo "$best" >"$work/wall$1"
}

echo "scenetool export of a 30 s window (4 cameras x 301 frames at 10 fps, $size, mjpeg):"
measure 1
measure 24
printf "24 h / 1 h: %.2f\n" "$(echo "$(cat "$work/wall24") / $(cat "$work/wall1")" | bc -l)"
