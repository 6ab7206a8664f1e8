#!/usr/bin/env bash
# Conversion speed and memory of `scenetool convert`, set against ffmpeg doing the same work.
#
#  1. ours/ffmpeg: a few hundred 768x576 JPEG frames -> MJPEG AVI at quality 90 with the watermark
#     and the time stamp drawn, real-time output off. ffmpeg decodes the same JPEG files, draws the
#     two texts with a one-pixel shadow (drawtext) and encodes MJPEG at the same quantiser (quality
#     90 % is quantiser 4 in our codec layer), into an AVI file. Wall-clock time, the best of three
#     alternating runs each (other work on the machine makes single runs noisy); CPU time too.
#  2. Real-time output: written frames per second of a run that repeats frames to fill the gaps,
#     against MJPEG encoding alone of the same frame size (bench program mjpeg_encode_alone).
#  3. Memory: peak resident size of a 10 000-write run against a 1 000-write run.
#
# usage: bench/convert_vs_ffmpeg.sh [FRAMES]   (default 300; needs build/ to be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-300}
bin="$root/build/bin"
scenetool="$bin/scenetool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
export QT_QPA_PLATFORM=offscreen

# Elapsed seconds, peak resident kilobytes and CPU seconds of a command: "SECONDS KB CPU".
measure() {
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        cat "$work/err.txt" >&2
        return 1
    }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.txt"
}

mkdir -p "$work/jpeg" "$work/rec"
ffmpeg -v error -f lavfi -i "testsrc2=size=768x576:rate=10" -frames:v "$frames" -q:v 3 "$work/jpeg/f%05d.jpg"
"$scenetool" make "$work/rec/scene.sce" --fps 10 "$work"/jpeg/f*.jpg >/dev/null 2>&1

# 1. Same work, ours against ffmpeg.
shadow="fontfile=$font:fontsize=11:fontcolor=white:shadowcolor=black:shadowx=1:shadowy=1"
ours_s=999 ffmpeg_s=999
for round in 1 2 3; do
    read -r seconds kb cpu < <(measure "$scenetool" convert "$work/rec" "$work/ours" --codec mjpeg --quality 90 \
        --fps 10 --no-realtime --no-skip)
    if awk -v a="$seconds" -v b="$ours_s" 'BEGIN { exit !(a < b) }'; then ours_s=$seconds ours_cpu=$cpu; fi
    read -r seconds kb cpu < <(measure ffmpeg -v error -y -framerate 10 -i "$work/jpeg/f%05d.jpg" \
        -vf "drawtext=$shadow:text='www.camvex.example':x=1:y=1,drawtext=$shadow:text='%{pts\:localtime\:1146736800}':x=w-tw-2:y=h-th-2" \
        -c:v mjpeg -pix_fmt yuvj420p -q:v 4 "$work/ffmpeg.avi")
    if awk -v a="$seconds" -v b="$ffmpeg_s" 'BEGIN { exit !(a < b) }'; then ffmpeg_s=$seconds ffmpeg_cpu=$cpu; fi
done
ours_frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/ours/scene.avi")
ffmpeg_frames=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/ffmpeg.avi")
echo "frames: $frames 768x576 JPEG -> MJPEG quality 90, time stamps on, real-time off"
echo "  scenetool convert: ${ours_s} s, CPU ${ours_cpu} s (${ours_frames} frames written)"
echo "  ffmpeg:            ${ffmpeg_s} s, CPU ${ffmpeg_cpu} s (${ffmpeg_frames} frames written)"
awk -v a="$ours_s" -v b="$ffmpeg_s" 'BEGIN { printf "  time ratio ours/ffmpeg: %.2f\n", a / b }'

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
