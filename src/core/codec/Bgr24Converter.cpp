// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/Bgr24Converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <libyuv/convert.h>

#include "base/Errors.h"
#include "codec/LibavLibrary.h"

namespace camvex {
// The flag is preset to true and reset only in the default case. Each J format therefore reports
// full range, and any other format comes back unchanged with fullRange false.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
    fullRange = true;
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            return AV_PIX_FMT_YUV411P;
        default:
            fullRange = false;
            return format;
    }
}

Bgr24Converter::Bgr24Converter(int width, int height, AVPixelFormat format) : width_(width), height_(height) {
    // libyuv's "RGB24" is blue, green, red in memory; its J420 is full-range BT.601 with each chroma
    // sample the mean of its 2x2 block, the centred siting JPEG files declare.
    if (format == AV_PIX_FMT_YUVJ420P) return;

    bool fullRange = false;
    const AVPixelFormat plain = PlainFormat(format, fullRange);
    const LibavLogLevel quiet(AV_LOG_ERROR);  // swscale warns about conversions it approximates
    scaler_.reset(Libav().sws_alloc_context());
    if (!scaler_) throw Exception("Out of memory for a pixel converter");
    SwsContext* scaler = scaler_.get();
    Libav().av_opt_set_int(scaler, "srcw", width_, 0);
    Libav().av_opt_set_int(scaler, "srch", height_, 0);
    // Source and destination share one width and height, so swscale only changes the pixel format.
    // The source is always packed BGR24.
    Libav().av_opt_set_int(scaler, "src_format", AV_PIX_FMT_BGR24, 0);
    Libav().av_opt_set_int(scaler, "dstw", width_, 0);
    Libav().av_opt_set_int(scaler, "dsth", height_, 0);
    Libav().av_opt_set_int(scaler, "dst_format", plain, 0);
    Libav().av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0);
    // The RGB input is always full range. The output range follows PlainFormat, so a J format
    // keeps full range even though the plain layout is named.
    Libav().av_opt_set_int(scaler, "src_range", 1, 0);
    Libav().av_opt_set_int(scaler, "dst_range", fullRange ? 1 : 0, 0);
    // Initialisation failure is reported with the plain format's name, since that is the format
    // swscale was asked for.
    if (Libav().sws_init_context(scaler, nullptr, nullptr) < 0) {
        throw Exception(std::string("No conversion to ") + Libav().av_get_pix_fmt_name(plain));
    }
}

void Bgr24Converter::Convert(const std::uint8_t* topRow, int strideBytes, AVFrame& frame) const {
    if (!scaler_) {
        // A non-zero result from libyuv becomes an exception.
        if (libyuv::RGB24ToJ420(topRow, strideBytes, frame.data[0], frame.linesize[0], frame.data[1],
                                frame.linesize[1], frame.data[2], frame.linesize[2], width_, height_) != 0) {
            throw Exception("Pixel conversion refused the frame");
        }
        return;
    }
    // Packed BGR has a single plane. The stride is passed as given, so a negative stride walks
    // bottom-up rows.
    const std::uint8_t* source[1] = {topRow};
    const int sourceStride[1] = {strideBytes};
    // All rows from 0 to height_ are converted in one call.
    Libav().sws_scale(scaler_.get(), source, sourceStride, 0, height_, frame.data, frame.linesize);
}

}  // namespace camvex
