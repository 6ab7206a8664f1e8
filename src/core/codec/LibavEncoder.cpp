// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/LibavEncoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/Errors.h"
#include "bitmap/YuvFrame.h"
#include "codec/Bgr24Converter.h"
#include "codec/BitmapFormat.h"
#include "codec/JpegFrameEncoder.h"
#include "codec/LibavLibrary.h"
#include "config/SettingsTable.h"

namespace camvex {
namespace {

// The time base before the stream's frame rate is known (the probe).
constexpr AVRational kTimeBase{1, 25};
// Room above the largest raw frame for headers and incompressible content.
constexpr std::uint32_t kFrameMarginBytes = 1 << 20;

bool Supports(const AVCodec* codec, AVPixelFormat format) {
    if (codec->pix_fmts == nullptr) return true;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == format) return true;
    }
    return false;
}

AVPixelFormat ChoosePixelFormat(const AVCodec* codec, const CodecDescriptor& descriptor) {
    if (descriptor.pixelFormat != AV_PIX_FMT_NONE && Supports(codec, descriptor.pixelFormat)) {
        return descriptor.pixelFormat;
    }
    if (codec->pix_fmts == nullptr) return AV_PIX_FMT_BGR24;
    return Libav().avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

// Sets an option the encoder knows with a value it takes; an encoder whose option of that name
// means something else (libvpx's numeric "tune") keeps its default.
void SetKnownOption(void* privateData, const EncoderOption& option) {
    if (privateData == nullptr || option.name.empty()) return;
    const std::string name(option.name);
    const std::string value(option.value);
    if (Libav().av_opt_find(privateData, name.c_str(), nullptr, 0, 0) != nullptr) {
        const LibavLogLevel quiet(AV_LOG_QUIET);
        (void)Libav().av_opt_set(privateData, name.c_str(), value.c_str(), 0);
    }
}

int SliceThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// libavcodec's software MJPEG encoder, whose frames libjpeg-turbo's SIMD encoder makes instead:
// the same quantisation and 4:2:0 layout in well under half the time.
bool EncodesThroughLibjpeg(const AVCodec* codec) {
    return codec->id == AV_CODEC_ID_MJPEG && std::strcmp(codec->name, "mjpeg") == 0;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Libav().av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

LibavEncoder::LibavEncoder(const AVCodec* codec, const CodecDescriptor& descriptor, std::uint32_t fourcc)
    : codec_(codec),
      descriptor_(descriptor),
      fourcc_(fourcc),
      pixelFormat_(ChoosePixelFormat(codec, descriptor)) {
    settings_.reset(Libav().avcodec_alloc_context3(codec_));
    if (!settings_) throw Exception("Out of memory for an encoder context");
    for (const auto& option : descriptor_.options) SetKnownOption(settings_->priv_data, option);
    for (const auto& option : NoDelayOptions()) SetKnownOption(settings_->priv_data, option);
}

LibavEncoder::~LibavEncoder() = default;

void LibavEncoder::Probe() {
    const CodecContextPtr context = OpenContext(kProbeWidth, kProbeHeight, -1, 1);
    // Some encoders name their variant themselves (Ut Video's "ULRG" for planar RGB); the table's
    // first tag for the codec would make decoders expect another layout.
    if (descriptor_.fourcc == 0 && context->codec_tag != 0) fourcc_ = context->codec_tag;
}

void LibavEncoder::SetFramesInfo(std::int32_t frameRate, std::int32_t keyFrameRate) {
    frameRate_ = std::max<std::int32_t>(frameRate, 0);
    keyFrameRate_ = std::max<std::int32_t>(keyFrameRate, 0);
}

AVRational LibavEncoder::StreamTimeBase() const {
    return frameRate_ > 0 ? AVRational{1, frameRate_} : kTimeBase;
}

CodecContextPtr LibavEncoder::OpenContext(int width, int height, std::int32_t quality, int threadCount,
                                          bool trialFrame) const {
    // The bitstream's own time base is the AVI's frame rate, so extracted streams and remuxes
    // keep the rate. An encoder that cannot store the rate is refused: a stream that says another
    // rate than its AVI plays at the wrong speed once copied out.
    int result = 0;
    CodecContextPtr context = TryOpenContext(width, height, quality, threadCount, StreamTimeBase(), result);
    if (!context && frameRate_ > 0) {
        int otherResult = 0;
        if (TryOpenContext(width, height, quality, threadCount, kTimeBase, otherResult))
            throw Exception(RateRefusal());
    }
    if (!context) {
        const std::string reason = SizeReason(width, height);
        if (!reason.empty()) throw EUnsupportedFrameSize(reason);
        throw Exception(std::string("Encoder ") + codec_->name + " does not open: " + AvError(result));
    }
    if (!trialFrame) return context;

    // Some encoders open at a size and then refuse every frame, or make frames no decoder reads,
    // or store another rate than they were given: one frame, encoded and decoded back, tells.
    const Trial trial = RunTrialFrame(*context);
    if (!trial.encoded || !trial.decoded) {
        const std::string reason = SizeReason(width, height);
        if (!reason.empty()) throw EUnsupportedFrameSize(reason);
        // The frames would fail the same way: better now than with the AVI begun.
        if (!trial.encoded) {
            throw Exception(std::string("Encoder ") + codec_->name + " refuses frames of " +
                            std::to_string(width) + " x " + std::to_string(height) + ": " +
                            AvError(trial.error));
        }
    }
    if (trial.decoded && !trial.keepsRate) throw Exception(RateRefusal());
    return context;
}

std::string LibavEncoder::RateRefusal() const {
    std::string rates;
    const settings::IntegerSetting& frameRates = settings::kFrameRate;
    for (int rate = frameRates.minimum; rate <= frameRates.maximum; ++rate) {
        int result = 0;
        CodecContextPtr context =
            TryOpenContext(kTrialWidth, kTrialHeight, -1, 1, AVRational{1, rate}, result);
        if (context && RunTrialFrame(*context).keepsRate)
            rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
    }
    return std::string(codec_->name) + " cannot store " + std::to_string(frameRate_) +
           " fps in its stream; it stores " +
           (rates.empty() ? "none of " + std::to_string(frameRates.minimum) + " to " +
                                std::to_string(frameRates.maximum)
                          : rates) +
           " fps";
}

LibavEncoder::Trial LibavEncoder::RunTrialFrame(AVCodecContext& encoder) const {
    Trial trial;
    const int width = encoder.width;
    const int height = encoder.height;
    FramePtr frame(Libav().av_frame_alloc());
    PacketPtr packet(Libav().av_packet_alloc());
    FramePtr decoded(Libav().av_frame_alloc());
    if (!frame || !packet || !decoded) throw Exception("Out of memory for a frame");
    frame->format = encoder.pix_fmt;
    frame->width = width;
    frame->height = height;
    frame->color_range = encoder.color_range;
    if (Libav().av_frame_get_buffer(frame.get(), 0) < 0) throw Exception("Out of memory for a frame");
    // A mid-gray picture, converted as every real frame is.
    const std::size_t stride = Bitmap::RowBytes(width, 24);
    const std::vector<std::uint8_t> gray(stride * static_cast<std::size_t>(height), 0x80);
    Bgr24Converter(width, height, encoder.pix_fmt).Convert(gray.data(), static_cast<int>(stride), *frame);
    frame->pts = 0;
    frame->pict_type = AV_PICTURE_TYPE_I;

    const LibavLogLevel quiet(AV_LOG_QUIET);
    trial.error = Libav().avcodec_send_frame(&encoder, frame.get());
    if (trial.error >= 0) trial.error = Libav().avcodec_receive_packet(&encoder, packet.get());
    trial.encoded = trial.error >= 0;
    if (!trial.encoded) return trial;

    const AVCodec* decoderCodec = Libav().avcodec_find_decoder(codec_->id);
    // Without a decoder here nothing more can be checked.
    if (decoderCodec == nullptr) {
        trial.decoded = true;
        return trial;
    }
    CodecContextPtr decoder(Libav().avcodec_alloc_context3(decoderCodec));
    if (!decoder) throw Exception("Out of memory for a decoder context");
    // What a player learns from the AVI's stream format.
    decoder->width = width;
    decoder->height = height;
    decoder->codec_tag = fourcc_;
    decoder->bits_per_coded_sample = encoder.bits_per_coded_sample;
    if (encoder.extradata != nullptr && encoder.extradata_size > 0) {
        const auto extraBytes = static_cast<std::size_t>(encoder.extradata_size);
        decoder->extradata =
            static_cast<std::uint8_t*>(Libav().av_mallocz(extraBytes + AV_INPUT_BUFFER_PADDING_SIZE));
        if (decoder->extradata == nullptr) throw Exception("Out of memory for a decoder context");
        std::memcpy(decoder->extradata, encoder.extradata, extraBytes);
        decoder->extradata_size = encoder.extradata_size;
    }
    decoder->thread_count = 1;
    if (Libav().avcodec_open2(decoder.get(), decoderCodec, nullptr) < 0) return trial;
    if (Libav().avcodec_send_packet(decoder.get(), packet.get()) < 0) return trial;
    (void)Libav().avcodec_send_packet(decoder.get(),
                                      nullptr);  // the end: a decoder that holds frames gives them
    trial.decoded = Libav().avcodec_receive_frame(decoder.get(), decoded.get()) >= 0 &&
                    decoded->width == width && decoded->height == height;
    // A rate the decoder reads from the stream must be the stream's; most streams carry none.
    const AVRational stored = decoder->framerate;
    trial.keepsRate =
        stored.num <= 0 || stored.den <= 0 || av_cmp_q(stored, av_inv_q(encoder.time_base)) == 0;
    return trial;
}

std::string LibavEncoder::SizeReason(int width, int height) const {
    // The smallest block the sides must be made of, found by trying the sides rounded up to it:
    // the reason holds only when such a size opens, encodes and decodes back. A rounded side is
    // an odd number of blocks, so that a codec needing larger blocks fails it too.
    const auto roundUp = [](int side, int block) {
        if (side % block == 0) return side;
        const int rounded = (side + block - 1) / block * block;
        return rounded % (2 * block) == 0 ? rounded + block : rounded;
    };
    for (const int block : {2, 4, 8, 16}) {
        const bool offWidth = width % block != 0;
        const bool offHeight = height % block != 0;
        if (!offWidth && !offHeight) continue;
        const int roundWidth = roundUp(width, block);
        const int roundHeight = roundUp(height, block);
        int result = 0;
        CodecContextPtr rounded = TryOpenContext(roundWidth, roundHeight, -1, 1, StreamTimeBase(), result);
        if (!rounded) continue;
        const Trial trial = RunTrialFrame(*rounded);
        if (!trial.encoded || !trial.decoded) continue;
        std::string sides;
        if (block == 2) {
            sides = offWidth && offHeight ? "an even width and height"
                    : offWidth            ? "an even width"
                                          : "an even height";
        } else {
            const std::string multiple = std::to_string(block);
            sides = offWidth && offHeight ? "a width and height that are multiples of " + multiple
                    : offWidth            ? "a width that is a multiple of " + multiple
                                          : "a height that is a multiple of " + multiple;
        }
        return std::string(codec_->name) + " needs " + sides + "; the frames are " + std::to_string(width) +
               " x " + std::to_string(height);
    }
    return {};
}

CodecContextPtr LibavEncoder::TryOpenContext(int width, int height, std::int32_t quality, int threadCount,
                                             AVRational timeBase, int& result) const {
    CodecContextPtr context(Libav().avcodec_alloc_context3(codec_));
    if (!context) throw Exception("Out of memory for an encoder context");
    context->width = width;
    context->height = height;
    context->pix_fmt = pixelFormat_;
    bool fullRange = false;
    (void)PlainFormat(pixelFormat_, fullRange);
    if (fullRange || codec_->id == AV_CODEC_ID_MJPEG) context->color_range = AVCOL_RANGE_JPEG;
    context->time_base = timeBase;
    context->framerate = av_inv_q(timeBase);
    // One key frame every keyFrameRate_ frames at the latest (Compress also asks for them).
    if (keyFrameRate_ > 0) context->gop_size = keyFrameRate_;
    context->max_b_frames = 0;
    // MPEG-2 otherwise keeps one frame back even without B-frames.
    if (codec_->id == AV_CODEC_ID_MPEG2VIDEO) context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Frame threads hold frames back; slice threads do not.
    context->thread_count = threadCount;
    context->thread_type = FF_THREAD_SLICE;
    for (const auto& option : descriptor_.options) SetKnownOption(context->priv_data, option);
    for (const auto& option : NoDelayOptions()) SetKnownOption(context->priv_data, option);

    const int value = EncoderQualityValue(descriptor_.qualityScale, quality);
    if (value > 0 && descriptor_.qualityScale == QualityScale::Quantiser) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * value;
    } else if (value > 0 && descriptor_.qualityScale == QualityScale::Crf && context->priv_data != nullptr) {
        Libav().av_opt_set_double(context->priv_data, "crf", value, 0);
    }

    const LibavLogLevel quiet(AV_LOG_QUIET);
    result = Libav().avcodec_open2(context.get(), codec_, nullptr);
    if (result < 0) context.reset();
    return context;
}

std::vector<std::uint8_t> LibavEncoder::State() const {
    if (settings_->priv_data == nullptr || codec_->priv_class == nullptr) return {};
    char* text = nullptr;
    if (Libav().av_opt_serialize(settings_->priv_data, 0, 0, &text, '=', ';') < 0 || text == nullptr) {
        Libav().av_free(text);
        return {};
    }
    std::vector<std::uint8_t> state(text, text + std::strlen(text));
    Libav().av_free(text);
    return state;
}

std::int32_t LibavEncoder::DefaultQuality() const { return descriptor_.defaultQuality; }

std::int32_t LibavEncoder::DefaultKeyFrameRate() const {
    const AVCodecDescriptor* properties = Libav().avcodec_descriptor_get(codec_->id);
    if (properties != nullptr && (properties->props & AV_CODEC_PROP_INTRA_ONLY) != 0) return 1;
    if (descriptor_.defaultKeyFrameRate > 0) return descriptor_.defaultKeyFrameRate;
    return std::max(settings_->gop_size, 0);
}

std::vector<std::uint8_t> LibavEncoder::OutputFormat(const BitmapInfoHeader& input) {
    // The decoder's data (extradata) exists only once the encoder has opened at this size.
    const CodecContextPtr context = OpenContext(input.biWidth, std::abs(input.biHeight), -1, 1, true);
    const std::size_t extraBytes =
        context->extradata != nullptr ? static_cast<std::size_t>(context->extradata_size) : 0;
    BitmapInfoHeader output;
    output.biSize = static_cast<std::uint32_t>(kBitmapInfoHeaderBytes + extraBytes);
    output.biWidth = input.biWidth;
    output.biHeight = std::abs(input.biHeight);
    output.biBitCount =
        static_cast<std::uint16_t>(context->bits_per_coded_sample > 0 ? context->bits_per_coded_sample : 24);
    output.biCompression = fourcc_;
    output.biSizeImage = MaxFrameBytes(input);
    std::vector<std::uint8_t> format(kBitmapInfoHeaderBytes + extraBytes);
    WriteBitmapInfoHeader(output, format);
    if (extraBytes > 0) std::memcpy(format.data() + kBitmapInfoHeaderBytes, context->extradata, extraBytes);
    return format;
}

std::uint32_t LibavEncoder::MaxFrameBytes(const BitmapInfoHeader& input) const {
    const std::size_t rawBytes = Bgr24ImageBytes(input.biWidth, input.biHeight);
    const int encoderBytes =
        Libav().av_image_get_buffer_size(pixelFormat_, input.biWidth, std::abs(input.biHeight), 1);
    const std::size_t largest = std::max(rawBytes, static_cast<std::size_t>(std::max(encoderBytes, 0)));
    return static_cast<std::uint32_t>(2 * largest + kFrameMarginBytes);
}

void LibavEncoder::Begin(const BitmapInfoHeader& input) {
    End();
    width_ = input.biWidth;
    height_ = std::abs(input.biHeight);
    nextPts_ = 0;
    begun_ = true;
}

void LibavEncoder::StartSequence(std::int32_t quality) {
    encoder_ = OpenContext(width_, height_, quality, descriptor_.sliceThreads ? SliceThreadCount() : 1);
    if (EncodesThroughLibjpeg(codec_)) {
        // The context opened above has checked the size and settings; libjpeg makes the frames.
        encoder_.reset();
        jpeg_ = std::make_unique<JpegFrameEncoder>(width_, height_);
        return;
    }
    converter_ = std::make_unique<Bgr24Converter>(width_, height_, pixelFormat_);
    frame_.reset(Libav().av_frame_alloc());
    packet_.reset(Libav().av_packet_alloc());
    if (!frame_ || !packet_) throw Exception("Out of memory for a frame");
    frame_->format = pixelFormat_;
    frame_->width = width_;
    frame_->height = height_;
    frame_->color_range = encoder_->color_range;
    if (Libav().av_frame_get_buffer(frame_.get(), 0) < 0) throw Exception("Out of memory for a frame");
}

void LibavEncoder::End() {
    if (encoder_) {
        // Nothing is held back (no delay), but the encoder still wants its end-of-stream.
        const LibavLogLevel quiet(AV_LOG_ERROR);
        if (Libav().avcodec_send_frame(encoder_.get(), nullptr) >= 0) {
            while (Libav().avcodec_receive_packet(encoder_.get(), packet_.get()) >= 0)
                Libav().av_packet_unref(packet_.get());
        }
    }
    encoder_.reset();
    jpeg_.reset();
    converter_.reset();
    frame_.reset();
    packet_.reset();
    begun_ = false;
}

std::uint32_t LibavEncoder::Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                     std::int32_t frameNumber, std::int32_t quality,
                                     std::span<std::uint8_t> output, bool& keyFrame) {
    if (!begun_) throw Exception("Compression sequence not begun");
    if (!encoder_ && !jpeg_) StartSequence(quality);
    const std::size_t stride = Bitmap::RowBytes(width_, 24);
    if (inputBits.size() < stride * static_cast<std::size_t>(height_))
        throw Exception("Frame buffer too small");

    if (jpeg_) {
        keyFrame = true;
        ++nextPts_;
        const std::uint8_t* topRow =
            topDown ? inputBits.data() : inputBits.data() + stride * static_cast<std::size_t>(height_ - 1);
        const auto rowStep =
            topDown ? static_cast<std::ptrdiff_t>(stride) : -static_cast<std::ptrdiff_t>(stride);
        return jpeg_->Encode(topRow, rowStep, JpegQuantiser(quality), output);
    }
    if (Libav().av_frame_make_writable(frame_.get()) < 0) throw Exception("Out of memory for a frame");
    if (topDown) {
        converter_->Convert(inputBits.data(), static_cast<int>(stride), *frame_);
    } else {
        // Bottom-up rows: start at the last row and walk backwards.
        converter_->Convert(inputBits.data() + stride * static_cast<std::size_t>(height_ - 1),
                            -static_cast<int>(stride), *frame_);
    }
    // The caller's frame numbers start again with every file; the encoder needs rising times.
    (void)frameNumber;
    // A key frame is asked for every keyFrameRate_ frames, for encoders that do not count
    // gop_size themselves; those that do put theirs on the same frames.
    const bool keyFrameDue = keyFrameRate_ > 0 && nextPts_ % keyFrameRate_ == 0;
    frame_->pts = nextPts_++;
    frame_->pict_type = keyFrameDue ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const int value = EncoderQualityValue(descriptor_.qualityScale, quality);
    // The quantiser family takes its quality with every frame; the others keep the one they opened with.
    frame_->quality =
        (value > 0 && descriptor_.qualityScale == QualityScale::Quantiser) ? FF_QP2LAMBDA * value : 0;

    int result = Libav().avcodec_send_frame(encoder_.get(), frame_.get());
    if (result < 0) throw Exception("Encoder refused the frame: " + AvError(result));
    result = Libav().avcodec_receive_packet(encoder_.get(), packet_.get());
    if (result == AVERROR(EAGAIN))
        throw Exception(std::string("Encoder ") + codec_->name + " held the frame back");
    if (result < 0) throw Exception("Encoder failed: " + AvError(result));
    const std::size_t sizeBytes = static_cast<std::size_t>(packet_->size);
    keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    const bool fits = sizeBytes <= output.size();
    if (fits) std::memcpy(output.data(), packet_->data, sizeBytes);
    Libav().av_packet_unref(packet_.get());
    if (!fits) throw Exception("Compressed frame larger than the frame buffer");
    if (Libav().avcodec_receive_packet(encoder_.get(), packet_.get()) != AVERROR(EAGAIN)) {
        Libav().av_packet_unref(packet_.get());
        throw Exception(std::string("Encoder ") + codec_->name + " gave more than one packet for a frame");
    }
    return static_cast<std::uint32_t>(sizeBytes);
}

// Without a quality of its own ("codec default") a frame gets the family's default quality.
int LibavEncoder::JpegQuantiser(std::int32_t quality) const {
    return EncoderQualityValue(descriptor_.qualityScale, quality >= 0 ? quality : descriptor_.defaultQuality);
}

bool LibavEncoder::TakesPlanes() const { return EncodesThroughLibjpeg(codec_); }

std::uint32_t LibavEncoder::CompressPlanes(const YuvFrame& planes, std::int32_t quality,
                                           std::span<std::uint8_t> output, bool& keyFrame) {
    if (!begun_) throw Exception("Compression sequence not begun");
    if (!TakesPlanes()) throw Exception("The codec does not take YCbCr planes");
    if (!encoder_ && !jpeg_) StartSequence(quality);
    keyFrame = true;
    ++nextPts_;
    return jpeg_->EncodePlanes(planes, JpegQuantiser(quality), output);
}

}  // namespace camvex
