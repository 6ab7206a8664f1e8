// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owners for the libavcodec and libswscale objects, and a guard that quiets libav's log.

#include "codec/LibavLibrary.h"

#include <memory>

namespace camvex {

class LibavLogLevel;

// Closing an encoder prints its statistics at information level; only errors get through.
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const;
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { Libav().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { Libav().av_packet_free(&packet); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const { Libav().sws_freeContext(context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// Lowers libav's log level for its lifetime: encoders chatter on stderr while they are probed
// and when they close.
class LibavLogLevel {
public:
    explicit LibavLogLevel(int level) : saved_(Libav().av_log_get_level()) {
        if (level < saved_) Libav().av_log_set_level(level);
    }
    ~LibavLogLevel() { Libav().av_log_set_level(saved_); }
    LibavLogLevel(const LibavLogLevel&) = delete;
    LibavLogLevel& operator=(const LibavLogLevel&) = delete;

private:
    int saved_;
};

inline void CodecContextDeleter::operator()(AVCodecContext* context) const {
    const LibavLogLevel quiet(AV_LOG_ERROR);
    Libav().avcodec_free_context(&context);
}

}  // namespace camvex
