// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/AviFrames.h"

#include <memory>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include "general/Errors.h"

namespace camvex::evidence {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

std::int64_t ForEachAviFrame(const std::filesystem::path& avi,
                             const std::function<void(std::int64_t, std::span<const std::uint8_t>)>& frame) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, avi.c_str(), nullptr, nullptr) < 0) {
        throw Exception("cannot open " + avi.string() + " as AVI");
    }
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) throw Exception("cannot read " + avi.string());
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) throw Exception(avi.string() + " holds no video stream");
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    std::int64_t count = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            frame(count, {packet->data, static_cast<std::size_t>(packet->size)});
            ++count;
        }
        av_packet_unref(packet.get());
    }
    return count;
}

}  // namespace camvex::evidence
