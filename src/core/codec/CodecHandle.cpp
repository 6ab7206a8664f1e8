// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/CodecHandle.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "base/Errors.h"
#include "bitmap/YuvFrame.h"
#include "codec/BitmapFormat.h"
#include "codec/CodecEngine.h"

namespace camvex {
namespace {

// The compressor hands over 24-bit uncompressed rows only.
BitmapInfoHeader ReadInput(std::span<const std::uint8_t> inFormat) {
    // This performs the size and sanity checks; the lines below add the pixel-layout check.
    const BitmapInfoHeader input = ReadBitmapInfoHeader(inFormat);
    // biCompression 0 is BI_RGB; the input must also have exactly one plane.
    if (input.biBitCount != 24 || input.biCompression != 0 || input.biPlanes != 1) {
        throw Exception("Input format is not 24-bit uncompressed");
    }
    return input;
}

}  // namespace

CodecHandle::CodecHandle(const CodecInfo& info, std::unique_ptr<CodecEngine> engine)
    : info_(info), engine_(std::move(engine)) {}

CodecHandle::~CodecHandle() {
    // End is called on destruction whether or not a sequence was begun.
    if (engine_) engine_->End();
}

void CodecHandle::GetInfo(CodecInfo& info) const { info = info_; }

// The whole state is built only to measure its length.
std::int32_t CodecHandle::GetStateSize() const { return static_cast<std::int32_t>(engine_->State().size()); }

// The state is cut to the buffer's length without an error. The return value is the count actually
// copied.
std::int32_t CodecHandle::GetState(std::span<std::uint8_t> buffer) const {
    const std::vector<std::uint8_t> state = engine_->State();
    const std::size_t count = std::min(state.size(), buffer.size());
    std::copy_n(state.begin(), count, buffer.begin());
    return static_cast<std::int32_t>(count);
}

std::int32_t CodecHandle::DefaultQuality() const { return engine_->DefaultQuality(); }

std::int32_t CodecHandle::DefaultKeyFrameRate() const { return engine_->DefaultKeyFrameRate(); }

void CodecHandle::CompressFramesInfo(std::int32_t frameRate, std::int32_t keyFrameRate) {
    engine_->SetFramesInfo(frameRate, keyFrameRate);
    // Clearing the cached input makes the next CompressGetFormat ask the engine again instead of
    // reusing a format built for the old rate.
    cachedFormatInput_.clear();  // the format may depend on the rate
}

std::int32_t CodecHandle::CompressGetFormatSize(std::span<const std::uint8_t> inFormat) {
    const BitmapInfoHeader input = ReadInput(inFormat);
    cachedFormat_ = engine_->OutputFormat(input);
    // The input bytes are kept beside the result, so CompressGetFormat can tell whether the cached
    // format belongs to the same input.
    cachedFormatInput_.assign(inFormat.begin(), inFormat.end());
    return static_cast<std::int32_t>(cachedFormat_.size());
}

void CodecHandle::CompressGetFormat(std::span<const std::uint8_t> inFormat,
                                    std::span<std::uint8_t> outFormat) {
    // The cache is reused only when the input format bytes match exactly; any difference rebuilds
    // it through CompressGetFormatSize.
    if (!std::equal(inFormat.begin(), inFormat.end(), cachedFormatInput_.begin(), cachedFormatInput_.end())) {
        (void)CompressGetFormatSize(inFormat);
    }
    // A short buffer is rejected rather than given a truncated format.
    if (outFormat.size() < cachedFormat_.size()) throw Exception("Output format buffer too small");
    std::copy(cachedFormat_.begin(), cachedFormat_.end(), outFormat.begin());
}

std::int32_t CodecHandle::CompressGetSize(std::span<const std::uint8_t> inFormat,
                                          std::span<const std::uint8_t> /*outFormat*/) const {
    // The bound depends on the input alone and is clamped to the int32 maximum, so a large
    // unsigned size never turns negative in the return value.
    const std::uint32_t bytes = engine_->MaxFrameBytes(ReadInput(inFormat));
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

void CodecHandle::CompressBegin(std::span<const std::uint8_t> inFormat,
                                std::span<const std::uint8_t> outFormat) {
    const BitmapInfoHeader input = ReadInput(inFormat);
    const BitmapInfoHeader output = ReadBitmapInfoHeader(outFormat);
    // Width and absolute height must agree; row order may differ between input and output.
    if (output.biWidth != input.biWidth || std::abs(output.biHeight) != std::abs(input.biHeight)) {
        throw Exception("Output format does not fit the input format");
    }
    // The input is recorded only after Begin succeeds, so a failed Begin leaves no sequence that
    // Compress would accept.
    engine_->Begin(input);
    sequenceInput_.assign(inFormat.begin(), inFormat.end());
}

void CodecHandle::CompressEnd() {
    engine_->End();
    // With the input cleared, Compress and CompressPlanes throw until the next CompressBegin.
    sequenceInput_.clear();
}

bool CodecHandle::Compress(std::span<std::uint8_t> outFormat, std::span<std::uint8_t> outBuffer,
                           std::span<const std::uint8_t> inFormat, std::span<const std::uint8_t> inBits,
                           std::int32_t frameNumber, std::int32_t quality) {
    // The engine was set up for the sequence's input; a different picture would not fit its buffers.
    // Only the row order may differ: a negative height means top-down rows.
    if (sequenceInput_.empty()) throw Exception("Frame does not fit the compression sequence");
    const BitmapInfoHeader input = ReadInput(inFormat);
    // The sequence header is parsed again from the stored bytes on every frame.
    const BitmapInfoHeader sequence = ReadBitmapInfoHeader(sequenceInput_);
    if (input.biWidth != sequence.biWidth || std::abs(input.biHeight) != std::abs(sequence.biHeight)) {
        throw Exception("Frame does not fit the compression sequence");
    }
    const bool topDown = input.biHeight < 0;
    bool keyFrame = false;
    const std::uint32_t sizeBytes =
        engine_->Compress(inBits, topDown, frameNumber, quality, outBuffer, keyFrame);
    // The compressed size goes into outFormat's biSizeImage. This throws if outFormat is shorter
    // than 40 bytes, after the engine has already compressed.
    WriteBiSizeImage(sizeBytes, outFormat);
    return keyFrame;
}

bool CodecHandle::TakesPlanes() const { return engine_->TakesPlanes(); }

bool CodecHandle::CompressPlanes(std::span<std::uint8_t> outFormat, std::span<std::uint8_t> outBuffer,
                                 const YuvFrame& planes, std::int32_t quality) {
    if (sequenceInput_.empty()) throw Exception("Frame does not fit the compression sequence");
    const BitmapInfoHeader sequence = ReadBitmapInfoHeader(sequenceInput_);
    // Planes must match the sequence's width and absolute height; their row order plays no part.
    if (planes.Width() != sequence.biWidth || planes.Height() != std::abs(sequence.biHeight)) {
        throw Exception("Frame does not fit the compression sequence");
    }
    bool keyFrame = false;
    const std::uint32_t sizeBytes = engine_->CompressPlanes(planes, quality, outBuffer, keyFrame);
    WriteBiSizeImage(sizeBytes, outFormat);
    return keyFrame;
}

}  // namespace camvex
