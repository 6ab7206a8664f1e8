#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The two MJPEG paths a user picks between, side by side on the same camera-like frames: processor
# time per source frame of `scenetool convert --codec mjpeg-source` (keeps the camera's blocks,
# redraws the blocks under the texts) against `--codec mjpeg` (decodes, draws and encodes every
# frame), each with the watermark and the time stamp, one write per frame (--no-realtime). The
# sources have typical camera bit rates (textured, moving pictures at JPEG quantiser 4). Each path
# runs three times, alternating, and the smallest processor time (user + system) counts.
# A second line gives the marginal cost: the same runs over twice the frames, the difference per
# added frame, which leaves out what a run costs once (process start, libraries, the AVI's end).
#
# usage: bench/kept_blocks_vs_mjpeg.sh [FRAMES] [SIZES]   (default 300 "768x576 1920x1080"; needs
#        build/ to be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# 300 frames (12 seconds at 25 fps): a kept-blocks run of 150 takes a quarter of a second, where a
# shared machine's noise moves the figure by a tenth.
frames=${1:-300}
sizes=${2:-768x576 1920x1080}
scenetool="$root/build/bin/scenetool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

cpu_seconds() {  # runs the command, prints its user + system seconds (bash's time gives
    # milliseconds; time(1) gives hundredths, 0.03 ms a frame at 300 frames)
    local TIMEFORMAT='%3U %3S'
    { time "$@" >/dev/null 2>&1; } 2>"$work/time"
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}

best_of_three() {  # recording folder, codec: the smallest processor seconds of three runs
    local best="" seconds
    for round in 1 2 3; do
        rm -rf "$work/out"
        seconds=$(cpu_seconds "$scenetool" convert "$1" "$work/out" --codec "$2" --quality 90 \
            --no-realtime --no-skip --jobs 1)
        best=$(echo "$seconds ${best:-$seconds}" | awk '{ print ($1 < $2) ? $1 : $2 }')
    done
    echo "$best"
}

for size in $sizes; do
    rm -rf "$work/jpeg" "$work/rec" "$work/rec2"
    mkdir -p "$work/jpeg" "$work/rec" "$work/rec2"
    ffmpeg -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25,noise=alls=10:allf=t" -frames:v $((2 * frames)) \
        -q:v 4 -pix_fmt yuvj420p "$work/jpeg/f%04d.jpg"
    all=("$work"/jpeg/f*.jpg)
    "$scenetool" make "$work/rec/cam.sce" --fps 25 "${all[@]:0:frames}" >/dev/null
    "$scenetool" make "$work/rec2/cam.sce" --fps 25 "$work"/jpeg/f*.jpg >/dev/null
    source_kb=$(du -k --apparent-size "$work/rec/cam.sce" | awk -v n="$frames" '{ printf "%.0f", $1 / n }')
    best_mjpeg=""
    best_kept=""
    for round in 1 2 3; do
        for codec in mjpeg mjpeg-source; do
            rm -rf "$work/out"
            seconds=$(cpu_seconds "$scenetool" convert "$work/rec" "$work/out" --codec "$codec" --quality 90 \
                --no-realtime --no-skip --jobs 1)
            if [ "$codec" = mjpeg ]; then
                best_mjpeg=$(echo "$seconds ${best_mjpeg:-$seconds}" | awk '{ print ($1 < $2) ? $1 : $2 }')
            else
                best_kept=$(echo "$seconds ${best_kept:-$seconds}" | awk '{ print ($1 < $2) ? $1 : $2 }')
            fi
        done
    done
    awk -v size="$size" -v n="$frames" -v kb="$source_kb" -v m="$best_mjpeg" -v k="$best_kept" 'BEGIN {
        printf "%s, %d frames of about %d KB: mjpeg %.2f ms/frame, mjpeg-source %.2f ms/frame, ratio %.2f (goal <= 0.50)\n",
            size, n, kb, 1000 * m / n, 1000 * k / n, k / m }'
    double_mjpeg=$(best_of_three "$work/rec2" mjpeg)
    double_kept=$(best_of_three "$work/rec2" mjpeg-source)
    awk -v n="$frames" -v m="$best_mjpeg" -v k="$best_kept" -v m2="$double_mjpeg" -v k2="$double_kept" 'BEGIN {
        printf "  marginal cost (%d frames against %d, start-up left out): mjpeg %.2f ms/frame, mjpeg-source %.2f ms/frame, ratio %.2f\n",
            2 * n, n, 1000 * (m2 - m) / n, 1000 * (k2 - k) / n, (k2 - k) / (m2 - m) }'
done
