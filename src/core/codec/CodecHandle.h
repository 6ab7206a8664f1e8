// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An open codec (the compression manager's ICOpen result). The codec closes (ICClose) when the
// handle is destroyed. The member functions are the compression messages the compressor sends.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/CodecInfo.h"

namespace camvex {

class CodecEngine;
class YuvFrame;

class CodecHandle {
public:
    CodecHandle(const CodecInfo& info, std::unique_ptr<CodecEngine> engine);
    ~CodecHandle();
    CodecHandle(const CodecHandle&) = delete;
    CodecHandle& operator=(const CodecHandle&) = delete;

    // ICGetInfo: the codec's information record.
    void GetInfo(CodecInfo& info) const;
    // ICM_GETSTATE without a buffer: the size of the codec's state in bytes.
    [[nodiscard]] std::int32_t GetStateSize() const;
    // ICM_GETSTATE with a buffer: fills it; the answer is the bytes filled, negative on failure.
    [[nodiscard]] std::int32_t GetState(std::span<std::uint8_t> buffer) const;
    // ICM_GETDEFAULTQUALITY (0..10000) and ICM_GETDEFAULTKEYFRAMERATE.
    [[nodiscard]] std::int32_t DefaultQuality() const;
    [[nodiscard]] std::int32_t DefaultKeyFrameRate() const;

    // ICM_COMPRESS_FRAMES_INFO: the stream's frames per second and the key-frame interval (frames;
    // 0: the codec's own) for the formats and sequences that follow.
    void CompressFramesInfo(std::int32_t frameRate, std::int32_t keyFrameRate);
    // ICM_COMPRESS_GET_FORMAT without an output: the size of the output format for this input.
    // Fails (camvex::Exception) when the codec cannot take the input; EUnsupportedFrameSize names
    // the reason when it is the frame's size.
    [[nodiscard]] std::int32_t CompressGetFormatSize(std::span<const std::uint8_t> inFormat);
    // ICM_COMPRESS_GET_FORMAT with an output of that size: fills it, or fails.
    void CompressGetFormat(std::span<const std::uint8_t> inFormat, std::span<std::uint8_t> outFormat);
    // ICM_COMPRESS_GET_SIZE: the largest compressed frame of this pair of formats.
    [[nodiscard]] std::int32_t CompressGetSize(std::span<const std::uint8_t> inFormat,
                                               std::span<const std::uint8_t> outFormat) const;
    // ICM_COMPRESS_BEGIN / ICM_COMPRESS_END.
    void CompressBegin(std::span<const std::uint8_t> inFormat, std::span<const std::uint8_t> outFormat);
    void CompressEnd();
    // ICCompress: one frame of 24-bit rows (bottom-up, or top-down when inFormat's height is
    // negative, as in a DIB) into outBuffer; its byte count goes into the image-size field of
    // outFormat. Returns whether the codec made it a key frame. Fails when the codec refuses the
    // frame or the frame's size is not the sequence's.
    [[nodiscard]] bool Compress(std::span<std::uint8_t> outFormat, std::span<std::uint8_t> outBuffer,
                                std::span<const std::uint8_t> inFormat, std::span<const std::uint8_t> inBits,
                                std::int32_t frameNumber, std::int32_t quality);

    // Whether the codec takes 4:2:0 YCbCr planes, and one frame of them (of the sequence's size):
    // as Compress, without 24-bit rows in between.
    [[nodiscard]] bool TakesPlanes() const;
    [[nodiscard]] bool CompressPlanes(std::span<std::uint8_t> outFormat, std::span<std::uint8_t> outBuffer,
                                      const YuvFrame& planes, std::int32_t quality);

private:
    CodecInfo info_;
    std::unique_ptr<CodecEngine> engine_;
    std::vector<std::uint8_t> cachedFormat_;  // the last GET_FORMAT answer, for the call that fills it
    std::vector<std::uint8_t> cachedFormatInput_;
    std::vector<std::uint8_t> sequenceInput_;  // the input format of the running sequence
};

}  // namespace camvex
