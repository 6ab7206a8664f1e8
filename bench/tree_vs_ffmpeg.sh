#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A recorder tree overnight: 8 archives of 300 frames each converted by one `scenetool convert` with
# --jobs at the core count, against ffmpeg run once per file with `xargs -P` at the same count (the
# best a user can script), the same work per frame as in convert_vs_ffmpeg.sh (decode, both texts,
# MJPEG at quantiser 4, AVI). Prints wall and processor time, total file sizes and their ratios, at
# 768x576 and 1920x1080; best of two alternating runs each.
#
# usage: bench/tree_vs_ffmpeg.sh [ARCHIVES] [FRAMES] [SIZES]   (default 8 300 "768x576 1920x1080")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
archives=${1:-8}
frames=${2:-300}
sizes=${3:-768x576 1920x1080}
jobs=$(nproc)
scenetool="$root/build/bin/scenetool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
source "$root/bench/peers.sh"

# --jobs where scenetool has it; one job otherwise (said in the output).
jobs_option=()
# The help is read whole: grep -q would close the pipe early under pipefail.
convert_help=$("$scenetool" convert --help 2>&1 || true)
if [[ "$convert_help" == *"--jobs"* ]]; then
    jobs_option=(--jobs "$jobs")
fi

tree_size() {  # $1 = WIDTHxHEIGHT
    local size=$1 dir="$work/$1"
    make_frames "$dir/jpeg" "$size" "$frames"
    for ((i = 1; i <= archives; ++i)); do
        mkdir -p "$dir/tree/cam$i"
        "$scenetool" make "$dir/tree/cam$i/scene.sce" --fps 10 "$dir"/jpeg/f*.jpg >/dev/null 2>&1
    done
    local ours_s=999 ffmpeg_s=999 ours_cpu=0 ffmpeg_cpu=0 seconds kb cpu
    for round in 1 2; do
        rm -rf "$dir/ours" "$dir/ffmpeg"
        mkdir -p "$dir/ffmpeg"
        read -r seconds kb cpu < <(measure "$scenetool" convert "$dir/tree" "$dir/ours" --codec mjpeg --quality 90 \
            --fps 10 --no-realtime --no-skip "${jobs_option[@]}")
        if awk -v a="$seconds" -v b="$ours_s" 'BEGIN { exit !(a < b) }'; then ours_s=$seconds ours_cpu=$cpu; fi
        # Every archive's JPEGs are the same files; ffmpeg reads them once per archive as we do.
        read -r seconds kb cpu < <(measure bash -c "seq 1 $archives | xargs -P $jobs -I{} bash -c 'ffmpeg_convert \"\$0\" \"\$1\"' \"$dir/jpeg\" \"$dir/ffmpeg/cam{}.avi\"")
        if awk -v a="$seconds" -v b="$ffmpeg_s" 'BEGIN { exit !(a < b) }'; then ffmpeg_s=$seconds ffmpeg_cpu=$cpu; fi
    done
    local ours_bytes ffmpeg_bytes ours_count
    ours_bytes=$(find "$dir/ours" -name '*.avi' -printf '%s\n' | awk '{ s += $1 } END { print s }')
    ours_count=$(find "$dir/ours" -name '*.avi' | wc -l)
    ffmpeg_bytes=$(find "$dir/ffmpeg" -name '*.avi' -printf '%s\n' | awk '{ s += $1 } END { print s }')
    echo "tree: $archives archives x $frames frames $size -> MJPEG quality 90, time stamps on, real-time off"
    echo "  scenetool convert ${jobs_option[*]:---jobs not available: one job}: ${ours_s} s, CPU ${ours_cpu} s, ${ours_bytes} bytes in ${ours_count} AVIs"
    echo "  ffmpeg per file, xargs -P $jobs:   ${ffmpeg_s} s, CPU ${ffmpeg_cpu} s, ${ffmpeg_bytes} bytes"
    echo "  ours/ffmpeg tree $size: wall $(ratio "$ours_s" "$ffmpeg_s"), CPU $(ratio "$ours_cpu" "$ffmpeg_cpu"), size $(ratio "$ours_bytes" "$ffmpeg_bytes")"
}
for size in $sizes; do tree_size "$size"; done
