// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The source-preserving MJPEG codec. Frames the conversion run hands over as finished JPEG bytes
// (the camera's own picture re-assembled with the texts drawn in, see sourcejpeg/) go into the
// AVI as they are (TCompressor::CompressJpeg); only frames that cannot keep their source come
// here as bitmaps and are encoded as baseline JPEG at the quality setting. Every frame is a key
// frame, and the stream is plain MJPEG ("MJPG") that every player reads.

#include <string_view>

#include "codec/CodecDescriptor.h"
#include "codec/CodecEngine.h"

namespace camvex {

inline constexpr std::string_view kSourceJpegCodecName = "mjpeg-source";
inline constexpr std::string_view kSourceJpegDriver = "camvex source JPEG";

class SourceJpegCodec final : public CodecEngine {
public:
    [[nodiscard]] std::vector<std::uint8_t> State() const override { return {}; }
    [[nodiscard]] std::int32_t DefaultQuality() const override { return kQualityUsual; }
    [[nodiscard]] std::int32_t DefaultKeyFrameRate() const override { return 1; }
    [[nodiscard]] std::vector<std::uint8_t> OutputFormat(const BitmapInfoHeader& input) override;
    [[nodiscard]] std::uint32_t MaxFrameBytes(const BitmapInfoHeader& input) const override;
    void Begin(const BitmapInfoHeader& input) override;
    void End() override { width_ = height_ = 0; }
    [[nodiscard]] std::uint32_t Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                         std::int32_t frameNumber, std::int32_t quality,
                                         std::span<std::uint8_t> output, bool& keyFrame) override;

private:
    int width_ = 0;
    int height_ = 0;
};

}  // namespace camvex
