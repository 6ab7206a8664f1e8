// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The codec families this program knows by name, in the order the user should see them: how a
// family's quality maps onto the encoder's own scale, which pixel format it gets, and what it is
// told so that it compresses without delay. Encoders of families not in the table follow them in
// libavcodec's order and use the generic descriptor.
//
// Every descriptor fills: family, codecId (AV_CODEC_ID_NONE only for the uncompressed entry),
// qualityScale. Optional: fourcc (0 = libavformat's RIFF tag), pixelFormat (NONE = the encoder's
// format nearest to 24-bit BGR), defaultKeyFrameRate (0 = the encoder's own gop size),
// defaultQuality, options (private encoder options; names an encoder does not know are skipped),
// sliceThreads (false: one thread, where slices would cost the encoder more than they gain).

#include <cstdint>  // before the libav headers, which need UINT64_C

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <array>
#include <cstdint>
#include <string_view>

namespace camvex {

// Quality runs from 0 (coarsest) to kQualityFinest; most codecs start at kQualityUsual (75 %).
inline constexpr std::int32_t kQualityFinest = 10000;
inline constexpr std::int32_t kQualityUsual = 7500;

inline constexpr std::string_view kUncompressedFamily = "Uncompressed";

// How Quality (0..kQualityFinest) reaches an encoder.
enum class QualityScale {
    Quantiser,  // fixed quantiser 31 (quality 0) .. 1 (quality 10000): MJPEG, MPEG-4 part 2, ...
    Crf,        // constant rate factor 51 (quality 0) .. 1 (quality 10000): H.264
    Ignored,    // lossless codecs: every quality gives the same pixels
};

struct EncoderOption {
    std::string_view name;
    std::string_view value;
};

struct CodecDescriptor {
    std::string_view family;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    QualityScale qualityScale = QualityScale::Quantiser;
    std::uint32_t fourcc = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    std::int32_t defaultKeyFrameRate = 0;
    std::int32_t defaultQuality = kQualityUsual;
    std::array<EncoderOption, 4> options{};
    bool sliceThreads = true;
};

// The named families in user order (MJPEG, MPEG-4 part 2, H.264, FFV1, HuffYUV, uncompressed).
[[nodiscard]] const std::array<CodecDescriptor, 7>& CodecDescriptors();
// The family of an encoder's codec, or the generic descriptor; rank = position in the user order
// (families not named rank after all named ones).
[[nodiscard]] const CodecDescriptor& DescriptorFor(AVCodecID codecId);
[[nodiscard]] int FamilyRank(AVCodecID codecId);
[[nodiscard]] const CodecDescriptor& UncompressedDescriptor();
// The first descriptor of a named family, or nullptr.
[[nodiscard]] const CodecDescriptor* FindDescriptor(std::string_view family);

// The encoder's value for a quality on the 0..kQualityFinest scale (quantiser or CRF); a negative quality
// means "the encoder's default" and gives -1.
[[nodiscard]] int EncoderQualityValue(QualityScale scale, std::int32_t quality);

// The settings every encoder is given if it knows them: no look-ahead, no B-frames, real-time speed.
[[nodiscard]] const std::array<EncoderOption, 11>& NoDelayOptions();

}  // namespace camvex
