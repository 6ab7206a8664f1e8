// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A libavcodec video encoder as an installed codec: converts 24-bit bottom-up rows (Bgr24Converter)
// into the encoder's pixel format and hands back exactly one compressed frame per frame given.
// Every encoder is configured without delay (no B-frames, no look-ahead, slice threads only), so
// nothing is left buffered when a sequence ends.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/CodecDescriptor.h"
#include "codec/CodecEngine.h"
#include "codec/LibavHandles.h"

namespace camvex {

class Bgr24Converter;
class JpegFrameEncoder;

class LibavEncoder final : public CodecEngine {
public:
    // The side the compression manager probes an encoder with before listing it as openable.
    static constexpr int kProbeWidth = 320;
    static constexpr int kProbeHeight = 240;
    // The size the rates an encoder can store are found at.
    static constexpr int kTrialWidth = 64;
    static constexpr int kTrialHeight = 48;

    LibavEncoder(const AVCodec* codec, const CodecDescriptor& descriptor, std::uint32_t fourcc);
    ~LibavEncoder() override;

    // Opens the encoder once at the probe size; fails (camvex::Exception) when it cannot work here.
    void Probe();

    [[nodiscard]] std::vector<std::uint8_t> State() const override;
    [[nodiscard]] std::int32_t DefaultQuality() const override;
    [[nodiscard]] std::int32_t DefaultKeyFrameRate() const override;
    void SetFramesInfo(std::int32_t frameRate, std::int32_t keyFrameRate) override;
    [[nodiscard]] std::vector<std::uint8_t> OutputFormat(const BitmapInfoHeader& input) override;
    [[nodiscard]] std::uint32_t MaxFrameBytes(const BitmapInfoHeader& input) const override;
    void Begin(const BitmapInfoHeader& input) override;
    void End() override;
    [[nodiscard]] std::uint32_t Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                         std::int32_t frameNumber, std::int32_t quality,
                                         std::span<std::uint8_t> output, bool& keyFrame) override;
    [[nodiscard]] bool TakesPlanes() const override;
    [[nodiscard]] std::uint32_t CompressPlanes(const YuvFrame& planes, std::int32_t quality,
                                               std::span<std::uint8_t> output, bool& keyFrame) override;

    [[nodiscard]] AVPixelFormat EncoderPixelFormat() const { return pixelFormat_; }
    // The handler code the files get: the family's, else the one the encoder set when probed,
    // else libavformat's RIFF tag.
    [[nodiscard]] std::uint32_t FourCC() const { return fourcc_; }

private:
    // With `trialFrame`, one frame is encoded and decoded back first (RunTrialFrame). Fails with
    // RateRefusal when the encoder opens at another rate but not the stream's, or its stream says
    // another rate; with EUnsupportedFrameSize when the size fails and a size of whole blocks does not.
    [[nodiscard]] CodecContextPtr OpenContext(int width, int height, std::int32_t quality, int threadCount,
                                              bool trialFrame = false) const;
    [[nodiscard]] AVRational StreamTimeBase() const;
    // "<encoder> cannot store N fps in its stream; it stores 24, 25, ... fps".
    [[nodiscard]] std::string RateRefusal() const;
    struct Trial {
        bool encoded = false;   // the encoder took the frame and gave a packet
        bool decoded = false;   // a frame of the size came back (also when no decoder is installed)
        bool keepsRate = true;  // the decoder read no rate from the stream, or the stream's own
        int error = 0;          // the encoder's, when it failed
    };
    // Encodes one gray frame with the opened context (spent then) and decodes it again.
    [[nodiscard]] Trial RunTrialFrame(AVCodecContext& encoder) const;
    // Why the encoder cannot take this size, when a size of whole blocks of 2, 4, 8 or 16 pixels
    // opens, encodes and decodes back ("libx264 needs an even width and height; the frames are
    // 351 x 263"); empty otherwise.
    [[nodiscard]] std::string SizeReason(int width, int height) const;
    [[nodiscard]] CodecContextPtr TryOpenContext(int width, int height, std::int32_t quality, int threadCount,
                                                 AVRational timeBase, int& result) const;
    void StartSequence(std::int32_t quality);
    [[nodiscard]] int JpegQuantiser(std::int32_t quality) const;

    const AVCodec* codec_;
    const CodecDescriptor& descriptor_;
    std::uint32_t fourcc_;
    AVPixelFormat pixelFormat_;
    CodecContextPtr settings_;       // allocated, never opened: the encoder's defaults and our options
    std::int32_t frameRate_ = 0;     // the stream's frames per second; 0 before it is known
    std::int32_t keyFrameRate_ = 0;  // frames from one key frame to the next; 0: the encoder's own

    // The running sequence; the encoder itself opens at the first frame, which brings the quality.
    int width_ = 0;
    int height_ = 0;
    bool begun_ = false;
    std::int64_t nextPts_ = 0;
    CodecContextPtr encoder_;
    std::unique_ptr<Bgr24Converter> converter_;
    // libavcodec's own MJPEG encoder is replaced by libjpeg-turbo's for the frames themselves.
    std::unique_ptr<JpegFrameEncoder> jpeg_;
    FramePtr frame_;
    PacketPtr packet_;
};

}  // namespace camvex
