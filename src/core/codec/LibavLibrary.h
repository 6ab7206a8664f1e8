// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libavutil, libswscale, libavcodec and libavformat, loaded on first use. Between them they need
// more than a hundred other libraries (every encoder, network and disc protocol); mapping and
// relocating those at start costs more processor time than keeping the camera's blocks of a short
// recording, and most commands (listing, checking, the kept-blocks path) never call into them.

#include <cstdint>  // before the libav headers, which need UINT64_C

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace camvex {

// Every libav function this program calls, each found in whichever of the four libraries has it.
#define CAMVEX_LIBAV_FUNCTIONS(X)        \
    X(av_codec_get_tag)                  \
    X(av_codec_is_encoder)               \
    X(av_codec_iterate)                  \
    X(av_find_best_stream)               \
    X(av_find_input_format)              \
    X(av_frame_alloc)                    \
    X(av_frame_free)                     \
    X(av_frame_get_buffer)               \
    X(av_frame_make_writable)            \
    X(av_frame_unref)                    \
    X(av_free)                           \
    X(av_get_pix_fmt_name)               \
    X(av_image_get_buffer_size)          \
    X(av_log_get_level)                  \
    X(av_log_set_callback)               \
    X(av_log_set_level)                  \
    X(av_mallocz)                        \
    X(av_opt_find)                       \
    X(av_opt_serialize)                  \
    X(av_opt_set)                        \
    X(av_opt_set_double)                 \
    X(av_opt_set_int)                    \
    X(av_packet_alloc)                   \
    X(av_packet_free)                    \
    X(av_packet_unref)                   \
    X(av_read_frame)                     \
    X(av_strerror)                       \
    X(avcodec_alloc_context3)            \
    X(avcodec_descriptor_get)            \
    X(avcodec_find_best_pix_fmt_of_list) \
    X(avcodec_find_decoder)              \
    X(avcodec_free_context)              \
    X(avcodec_open2)                     \
    X(avcodec_parameters_to_context)     \
    X(avcodec_receive_frame)             \
    X(avcodec_receive_packet)            \
    X(avcodec_send_frame)                \
    X(avcodec_send_packet)               \
    X(avformat_close_input)              \
    X(avformat_find_stream_info)         \
    X(avformat_get_riff_video_tags)      \
    X(avformat_open_input)               \
    X(sws_alloc_context)                 \
    X(sws_freeContext)                   \
    X(sws_getCachedContext)              \
    X(sws_init_context)                  \
    X(sws_scale)

struct LibavFunctions {
#define CAMVEX_LIBAV_POINTER(name) decltype(&::name) name = nullptr;
    CAMVEX_LIBAV_FUNCTIONS(CAMVEX_LIBAV_POINTER)
#undef CAMVEX_LIBAV_POINTER
};

// The functions, the libraries loaded the first time (from any thread). Throws an Exception naming
// the library or function when one cannot be loaded, then again on every later call.
[[nodiscard]] const LibavFunctions& Libav();

}  // namespace camvex
