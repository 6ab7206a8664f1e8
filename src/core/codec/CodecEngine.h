// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an installed codec does behind a CodecHandle. Two kinds exist: libavcodec encoders and the
// uncompressed full-frame codec. Failures are thrown as camvex::Exception.

#include <cstdint>
#include <span>
#include <vector>

#include "base/Errors.h"
#include "bitmap/Bitmap.h"

namespace camvex {

class YuvFrame;

// A frame size the codec cannot take, with the reason ("libx264 needs an even width and height;
// the frames are 351 x 263").
class EUnsupportedFrameSize : public Exception {
public:
    using Exception::Exception;
};

class CodecEngine {
public:
    virtual ~CodecEngine() = default;

    [[nodiscard]] virtual std::vector<std::uint8_t> State() const = 0;
    [[nodiscard]] virtual std::int32_t DefaultQuality() const = 0;
    [[nodiscard]] virtual std::int32_t DefaultKeyFrameRate() const = 0;
    // The sequences to come: frames per second of the stream (the encoder's time base) and frames
    // from one key frame to the next; 0 leaves either to the codec. Takes effect at the next format
    // request or sequence. Codecs whose every frame is a key frame need neither.
    virtual void SetFramesInfo(std::int32_t /*frameRate*/, std::int32_t /*keyFrameRate*/) {}
    // The output format for 24-bit bottom-up input of this header: a 40-byte bitmap info header,
    // then the data a decoder needs.
    [[nodiscard]] virtual std::vector<std::uint8_t> OutputFormat(const BitmapInfoHeader& input) = 0;
    [[nodiscard]] virtual std::uint32_t MaxFrameBytes(const BitmapInfoHeader& input) const = 0;
    virtual void Begin(const BitmapInfoHeader& input) = 0;
    virtual void End() = 0;
    // Compresses one frame of 24-bit rows into `output`; returns its byte count. The rows run
    // bottom-up as in a DIB, or top-down when `topDown` is set (a DIB with a negative height).
    [[nodiscard]] virtual std::uint32_t Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                                 std::int32_t frameNumber, std::int32_t quality,
                                                 std::span<std::uint8_t> output, bool& keyFrame) = 0;
    // Whether the codec also takes 4:2:0 YCbCr planes (CompressPlanes) in place of 24-bit rows.
    [[nodiscard]] virtual bool TakesPlanes() const { return false; }
    // Compresses one frame of planes of the sequence's size; only for a codec that TakesPlanes.
    [[nodiscard]] virtual std::uint32_t CompressPlanes(const YuvFrame& /*planes*/, std::int32_t /*quality*/,
                                                       std::span<std::uint8_t> /*output*/,
                                                       bool& /*keyFrame*/) {
        throw Exception("The codec does not take YCbCr planes");
    }
};

}  // namespace camvex
