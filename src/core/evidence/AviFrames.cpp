// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/AviFrames.h"

#include <cstdarg>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "base/Errors.h"
#include "bitmap/Bitmap.h"
#include "codec/LibavLibrary.h"

namespace camvex::evidence {
namespace {

// Deleters for unique_ptr; each library free call takes the pointer's address, so it is given the
// deleter's own copy.
struct InputCloser {
    void operator()(AVFormatContext* context) const { Libav().avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { Libav().av_packet_free(&packet); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { Libav().avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { Libav().av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { Libav().sws_freeContext(context); }
};

// Log callback that discards every message from the media libraries.
void DropLogLine(void* /*object*/, int /*level*/, const char* /*format*/, va_list /*arguments*/) {}

// Decodes the stream's frames into 24-bit pictures, in the order the decoder gives them.
class PictureDecoder {
public:
    // Keeps only a reference to the callback, so the callback must outlive the decoder; throws
    // Exception when no decoder fits or it will not open, and bad_alloc when allocation fails.
    PictureDecoder(const AVCodecParameters& parameters,
                   const std::function<void(std::int64_t, const Bitmap&)>& picture)
        : picture_(picture) {
        const AVCodec* codec = Libav().avcodec_find_decoder(parameters.codec_id);
        if (codec == nullptr) throw Exception("no decoder for the AVI's video codec");
        context_.reset(Libav().avcodec_alloc_context3(codec));
        frame_.reset(Libav().av_frame_alloc());
        if (!context_ || !frame_) throw std::bad_alloc();
        if (Libav().avcodec_parameters_to_context(context_.get(), &parameters) < 0 ||
            Libav().avcodec_open2(context_.get(), codec, nullptr) < 0)
            throw Exception("cannot open the decoder of the AVI's video codec");
    }

    void Send(const AVPacket* packet) {
        // A frame the decoder refuses gives no picture; the caller notices the missing one.
        if (Libav().avcodec_send_packet(context_.get(), packet) < 0 && packet != nullptr) return;
        while (Libav().avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
            Deliver();
            // The frame is unreferenced before the next receive reuses it.
            Libav().av_frame_unref(frame_.get());
        }
    }

private:
    void Deliver() {
        const int width = frame_->width;
        const int height = frame_->height;
        // Frames of no size or over the bitmap limits give no picture and do not advance the
        // picture index.
        if (width <= 0 || height <= 0 || !Bitmap::WithinLimits(width, height)) return;
        // The scaler is released into the call, which may reuse or free it, and the result is
        // owned again; point sampling at equal size only converts pixel formats.
        scaler_.reset(Libav().sws_getCachedContext(scaler_.release(), width, height,
                                                   static_cast<AVPixelFormat>(frame_->format), width, height,
                                                   AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
        if (!scaler_) return;
        if (bitmap_.Width() != width || bitmap_.Height() != height || bitmap_.Format() != PixelFormat::Bgr24)
            bitmap_ = Bitmap(width, height, PixelFormat::Bgr24);
        std::uint8_t* planes[4] = {bitmap_.Row(0), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(bitmap_.Stride()), 0, 0, 0};
        // A conversion that returns fewer rows than the frame has delivers nothing.
        if (Libav().sws_scale(scaler_.get(), frame_->data, frame_->linesize, 0, height, planes, strides) !=
            height)
            return;
        // The same bitmap is passed every time, so a callback that keeps a picture must copy it.
        picture_(delivered_++, bitmap_);
    }

    const std::function<void(std::int64_t, const Bitmap&)>& picture_;
    std::unique_ptr<AVCodecContext, CodecFreer> context_;
    std::unique_ptr<AVFrame, FrameFreer> frame_;
    std::unique_ptr<SwsContext, ScalerFreer> scaler_;
    Bitmap bitmap_;
    std::int64_t delivered_ = 0;
};

}  // namespace

// Replaces the log callback for the whole process, not just one file.
void QuietMediaLibraries() { Libav().av_log_set_callback(DropLogLine); }

std::int64_t ForEachAviFrame(const std::filesystem::path& avi, const AviFrameVisitor& visitor) {
    QuietMediaLibraries();
    // The AVI reader only: a file named .avi that holds a playlist or another container is not
    // followed wherever its content points.
    const AVInputFormat* aviFormat = Libav().av_find_input_format("avi");
    if (aviFormat == nullptr) throw Exception("the media libraries cannot read AVI files");
    AVFormatContext* raw = nullptr;
    // The AVI reader is forced here, so the content is never probed for another format.
    if (Libav().avformat_open_input(&raw, avi.c_str(), aviFormat, nullptr) < 0) {
        throw Exception("cannot open " + avi.string() + " as AVI");
    }
    // The context is owned only after a successful open.
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (Libav().avformat_find_stream_info(input.get(), nullptr) < 0)
        throw Exception("cannot read " + avi.string());
    const int stream = Libav().av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) throw Exception(avi.string() + " holds no video stream");
    std::unique_ptr<PictureDecoder> decoder;
    if (visitor.picture)
        decoder = std::make_unique<PictureDecoder>(*input->streams[stream]->codecpar, visitor.picture);
    std::unique_ptr<AVPacket, PacketFreer> packet(Libav().av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    std::int64_t count = 0;
    while (Libav().av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            // The index counts this stream's packets, including ones the decoder later refuses, so
            // it can differ from the picture index.
            if (visitor.packet) visitor.packet(count, {packet->data, static_cast<std::size_t>(packet->size)});
            if (decoder) decoder->Send(packet.get());
            ++count;
        }
        Libav().av_packet_unref(packet.get());
    }
    // The null packet drains frames the decoder still holds.
    if (decoder) decoder->Send(nullptr);
    // The number of video packets read from the file.
    return count;
}

}  // namespace camvex::evidence
