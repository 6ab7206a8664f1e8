# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the benchmarks that set `scenetool convert` against ffmpeg (and GStreamer) doing the
# same work: make test JPEGs, time a command, run each peer's pipeline. Source it; needs $work.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
shadow="fontfile=$font:fontsize=11:fontcolor=white:shadowcolor=black:shadowx=1:shadowy=1"

# Elapsed seconds, peak resident kilobytes and CPU seconds (user + system, children included) of a
# command: "SECONDS KB CPU".
measure() {
    /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
        cat "$work/err.txt" >&2
        return 1
    }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time.txt"
}

# make_frames DIR SIZE COUNT: COUNT camera-like JPEGs (moving test picture, ffmpeg quality 3).
make_frames() {
    mkdir -p "$1"
    ffmpeg -v error -f lavfi -i "testsrc2=size=$2:rate=10" -frames:v "$3" -q:v 3 "$1/f%05d.jpg"
}

# ffmpeg_convert JPEGDIR OUT.avi: the same work as ours: decode, both texts with a one-pixel
# shadow, MJPEG at quantiser 4 (our quality 90 %), AVI.
ffmpeg_convert() {
    ffmpeg -v error -y -framerate 10 -i "$1/f%05d.jpg" \
        -vf "drawtext=$shadow:text='www.camvex.example':x=1:y=1,drawtext=$shadow:text='%{pts\:localtime\:1146736800}':x=w-tw-2:y=h-th-2" \
        -c:v mjpeg -pix_fmt yuvj420p -q:v 4 "$2"
}

# gst_convert JPEGDIR OUT.avi: GStreamer's pipeline for the same work (libjpeg-turbo at its
# quality 90 without optimised Huffman tables).
gst_convert() {
    gst-launch-1.0 -q multifilesrc location="$1/f%05d.jpg" index=1 caps="image/jpeg,framerate=10/1" ! jpegdec ! \
        textoverlay text="www.camvex.example" valignment=top halignment=left font-desc="DejaVu Sans Bold 8" ! \
        clockoverlay valignment=bottom halignment=right font-desc="DejaVu Sans Bold 8" \
        time-format="%d.%m.%Y %H:%M:%S" ! videoconvert ! jpegenc quality=90 ! avimux ! filesink location="$2"
}

export font shadow
export -f ffmpeg_convert gst_convert

# measure_peer ffmpeg_convert|gst_convert ARGS...: measure one of the pipelines above.
measure_peer() {
    local peer=$1
    shift
    measure bash -c "$peer \"\$@\"" _ "$@"
}

have_gst() { command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 avimux >/dev/null 2>&1; }

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
