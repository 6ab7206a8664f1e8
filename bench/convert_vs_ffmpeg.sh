#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Conversion speed and memory of `scenetool convert`, set against ffmpeg doing the same work.
#
#  1. ours/ffmpeg: a few hundred 768x576 and 1920x1080 JPEG frames -> MJPEG AVI at quality 90 with
#     the watermark and the time stamp drawn, real-time output off. ffmpeg decodes the same JPEG files, draws the
#     two texts with a one-pixel shadow (drawtext) and encodes MJPEG at the same quantiser (quality
#     90 % is quantiser 4 in our codec layer), into an AVI file. Wall-clock time, the best of three
#     alternating runs each (other work on the machine makes single runs noisy); CPU time and file
#     sizes too. GStreamer's pipeline for the same work is the second peer.
#  2. Real-time output: written frames per second of a run that repeats frames to fill the gaps,
#     against MJPEG encoding alone of the same frame size (bench program mjpeg_encode_alone).
#  3. Memory: peak resident size of a 10 000-write run against a 1 000-write run.
#
# usage: bench/convert_vs_ffmpeg.sh [FRAMES] [SIZES]   (default 300 "768x576 1920x1080"; needs
#        build/ to be built; GStreamer's pipeline joins in when gst-launch-1.0 is installed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-300}
sizes=${2:-768x576 1920x1080}
bin="$root/build/bin"
scenetool="$bin/scenetool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

source "$root/bench/peers.sh"

# 1. Same work, ours against ffmpeg (and GStreamer when installed), at each frame size.
one_size() {  # $1 = WIDTHxHEIGHT
    local size=$1 dir="$work/$1"
    make_frames "$dir/jpeg" "$size" "$frames"
    mkdir -p "$dir/rec"
    "$scenetool" make "$dir/rec/scene.sce" --fps 10 "$dir"/jpeg/f*.jpg >/dev/null 2>&1
    local ours_s=999 ffmpeg_s=999 gst_s=999 ours_cpu=0 ffmpeg_cpu=0 gst_cpu=0 seconds kb cpu
    for round in 1 2 3; do
        rm -rf "$dir/ours"
        read -r seconds kb cpu < <(measure "$scenetool" convert "$dir/rec" "$dir/ours" --codec mjpeg --quality 90 \
            --fps 10 --no-realtime --no-skip)
        if awk -v a="$seconds" -v b="$ours_s" 'BEGIN { exit !(a < b) }'; then ours_s=$seconds ours_cpu=$cpu; fi
        read -r seconds kb cpu < <(measure_peer ffmpeg_convert "$dir/jpeg" "$dir/ffmpeg.avi")
        if awk -v a="$seconds" -v b="$ffmpeg_s" 'BEGIN { exit !(a < b) }'; then ffmpeg_s=$seconds ffmpeg_cpu=$cpu; fi
        if have_gst; then
            read -r seconds kb cpu < <(measure_peer gst_convert "$dir/jpeg" "$dir/gst.avi")
            if awk -v a="$seconds" -v b="$gst_s" 'BEGIN { exit !(a < b) }'; then gst_s=$seconds gst_cpu=$cpu; fi
        fi
    done
    local ours_frames ffmpeg_frames ours_bytes ffmpeg_bytes
    ours_frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$dir/ours/scene.avi")
    ffmpeg_frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$dir/ffmpeg.avi")
    ours_bytes=$(stat -c %s "$dir/ours/scene.avi")
    ffmpeg_bytes=$(stat -c %s "$dir/ffmpeg.avi")
    echo "frames: $frames $size JPEG -> MJPEG quality 90, time stamps on, real-time off (best of 3)"
    echo "  scenetool convert: ${ours_s} s, CPU ${ours_cpu} s, ${ours_bytes} bytes (${ours_frames} frames decode)"
    echo "  ffmpeg:            ${ffmpeg_s} s, CPU ${ffmpeg_cpu} s, ${ffmpeg_bytes} bytes (${ffmpeg_frames} frames decode)"
    echo "  ours/ffmpeg $size: wall $(ratio "$ours_s" "$ffmpeg_s"), CPU $(ratio "$ours_cpu" "$ffmpeg_cpu"), size $(ratio "$ours_bytes" "$ffmpeg_bytes")"
    if have_gst; then
        local gst_bytes
        gst_bytes=$(stat -c %s "$dir/gst.avi")
        echo "  gstreamer:         ${gst_s} s, CPU ${gst_cpu} s, ${gst_bytes} bytes"
        echo "  ours/gstreamer $size: wall $(ratio "$ours_s" "$gst_s"), CPU $(ratio "$ours_cpu" "$gst_cpu"), size $(ratio "$ours_bytes" "$gst_bytes")"
    else
        echo "  gstreamer: not installed (gstreamer1.0-tools, -plugins-good, -x)"
    fi
}
for size in $sizes; do one_size "$size"; done
mkdir -p "$work/jpeg"
cp "$work/768x576/jpeg"/f0000[1-9].jpg "$work/768x576/jpeg/f00010.jpg" "$work/jpeg/" 2>/dev/null ||
    make_frames "$work/jpeg" 768x576 10

# 2. and 3. Real-time output: ten frames 10 s (then 100 s) apart at 10 fps.
realtime_run() {  # $1 = seconds between frames; prints "SECONDS KB WRITES"
    local gap=$1 dir="$work/rt$1"
    mkdir -p "$dir/rec"
    "$scenetool" make "$dir/rec/scene.sce" --fps "$(awk -v g="$gap" 'BEGIN { print 1 / g }')" \
        "$work"/jpeg/f0000[1-9].jpg "$work/jpeg/f00010.jpg" >/dev/null 2>&1
    read -r seconds kb cpu < <(measure "$scenetool" convert "$dir/rec" "$dir/out" --codec mjpeg --quality 90 --fps 10)
    local writes
    writes=$(ffprobe -v error -show_entries stream=nb_frames -of csv=p=0 "$dir/out/scene.avi")
    echo "$seconds $kb $writes"
}
read -r rt1_s rt1_kb rt1_writes < <(realtime_run 10)
read -r rt2_s rt2_kb rt2_writes < <(realtime_run 100)
alone_fps=$("$bin/mjpeg_encode_alone" "$work/jpeg/f00001.jpg" 2000 90 "$work/alone.avi" 2>/dev/null)
echo "real-time output (768x576, time stamps on, every repetition stamped):"
awk -v w="$rt2_writes" -v s="$rt2_s" -v e="$alone_fps" \
    'BEGIN { printf "  written frames/s: %.1f; MJPEG encoding alone: %.1f frames/s; ratio %.2f\n", w / s, e, (w / s) / e }'
echo "memory (peak resident size):"
echo "  ${rt1_writes} writes: ${rt1_kb} KB; ${rt2_writes} writes: ${rt2_kb} KB"
awk -v a="$rt1_kb" -v b="$rt2_kb" 'BEGIN { printf "  growth: %+.1f %%\n", (b - a) * 100 / a }'
