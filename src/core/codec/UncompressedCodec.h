// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Full frames: the 24-bit bottom-up rows written as they are (BI_RGB), every frame a key frame.

#include "codec/CodecEngine.h"

namespace camvex {

// Compress copies each 24-bit frame to the output, either unchanged or with its rows reversed.
// Begin must come before any Compress, and End clears the sequence.
class UncompressedCodec final : public CodecEngine {
public:
    [[nodiscard]] std::vector<std::uint8_t> State() const override { return {}; }
    [[nodiscard]] std::int32_t DefaultQuality() const override;
    [[nodiscard]] std::int32_t DefaultKeyFrameRate() const override;
    [[nodiscard]] std::vector<std::uint8_t> OutputFormat(const BitmapInfoHeader& input) override;
    [[nodiscard]] std::uint32_t MaxFrameBytes(const BitmapInfoHeader& input) const override;
    void Begin(const BitmapInfoHeader& input) override;
    void End() override { imageBytes_ = 0; }
    [[nodiscard]] std::uint32_t Compress(std::span<const std::uint8_t> inputBits, bool topDown,
                                         std::int32_t frameNumber, std::int32_t quality,
                                         std::span<std::uint8_t> output, bool& keyFrame) override;

private:
    // Zero means no sequence is running, and Compress throws in that case.
    std::size_t imageBytes_ = 0;
    // The unsigned row count that Compress uses to split imageBytes_ into rows.
    std::size_t height_ = 0;
};

}  // namespace camvex
