// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/CodecDescriptor.h"

#include <algorithm>

#include "codec/CodecInfo.h"

namespace camvex {
namespace {

// The encoders' own scales: quantiser 1..31 (MJPEG, MPEG-4 part 2), constant rate factor 1..51
// (x264; 0 would switch it to its lossless profile that few players decode).
constexpr int kFinestStep = 1;
constexpr int kCoarsestQuantiser = 31;
constexpr int kCoarsestCrf = 51;
constexpr int kX264DefaultCrf = 23;

// Quality that reproduces x264's own default rate factor on the CRF mapping below.
constexpr std::int32_t kX264DefaultQuality = (kCoarsestCrf - kX264DefaultCrf) * kQualityFinest / kCoarsestCrf;

const std::array<CodecDescriptor, 7> kDescriptors{{
    // Every frame a key frame and plays everywhere: the default for evidence footage. Full-range
    // 4:2:0 is what every MJPEG decoder reads. One thread: with slices the encoder gives up its
    // optimal Huffman tables, and the files grow by a quarter for the same pixels.
    {.family = "MJPEG",
     .codecId = AV_CODEC_ID_MJPEG,
     .qualityScale = QualityScale::Quantiser,
     .fourcc = MakeFourCC("MJPG"),
     .pixelFormat = AV_PIX_FMT_YUVJ420P,
     .defaultKeyFrameRate = 1,
     .sliceThreads = false},
    // "XVID" is the tag players recognise most widely for MPEG-4 part 2 in AVI.
    {.family = "MPEG-4",
     .codecId = AV_CODEC_ID_MPEG4,
     .qualityScale = QualityScale::Quantiser,
     .fourcc = MakeFourCC("XVID"),
     .pixelFormat = AV_PIX_FMT_YUV420P},
    // zerolatency: no look-ahead, no B-frames, sliced threads; one packet per frame.
    {.family = "H.264",
     .codecId = AV_CODEC_ID_H264,
     .qualityScale = QualityScale::Crf,
     .pixelFormat = AV_PIX_FMT_YUV420P,
     .defaultKeyFrameRate = 250,
     .defaultQuality = kX264DefaultQuality,
     .options = {{{"preset", "veryfast"}, {"tune", "zerolatency"}}}},
    {.family = "FFV1",
     .codecId = AV_CODEC_ID_FFV1,
     .qualityScale = QualityScale::Ignored,
     .defaultQuality = kQualityFinest},
    {.family = "HuffYUV",
     .codecId = AV_CODEC_ID_HUFFYUV,
     .qualityScale = QualityScale::Ignored,
     .defaultKeyFrameRate = 1,
     .defaultQuality = kQualityFinest},
    {.family = "HuffYUV",
     .codecId = AV_CODEC_ID_FFVHUFF,
     .qualityScale = QualityScale::Ignored,
     .defaultKeyFrameRate = 1,
     .defaultQuality = kQualityFinest},
    // Full frames: 24-bit bottom-up rows as the bitmap holds them (BI_RGB).
    {.family = kUncompressedFamily,
     .codecId = AV_CODEC_ID_NONE,
     .qualityScale = QualityScale::Ignored,
     .pixelFormat = AV_PIX_FMT_BGR24,
     .defaultKeyFrameRate = 1,
     .defaultQuality = kQualityFinest},
}};

const CodecDescriptor kGeneric{
    .family = "other", .codecId = AV_CODEC_ID_NONE, .qualityScale = QualityScale::Quantiser};

const std::array<EncoderOption, 11> kNoDelay{{
    {"tune", "zerolatency"},  // x264/x265: no look-ahead, no B-frames
    {"lag-in-frames", "0"},   // libvpx, libaom
    {"rc-lookahead", "0"},
    {"auto-alt-ref", "0"},  // libvpx: alternate reference frames need look-ahead
    {"bf", "0"},
    {"zerolatency", "1"},  // NVENC
    {"delay", "0"},        // NVENC's output queue
    {"async_depth", "1"},  // Quick Sync
    // libvpx and libaom default to offline modes that take seconds per frame.
    {"deadline", "realtime"},
    {"usage", "realtime"},
    {"cpu-used", "8"},
}};

}  // namespace

const std::array<CodecDescriptor, 7>& CodecDescriptors() { return kDescriptors; }

const CodecDescriptor* FindDescriptor(std::string_view family) {
    const auto found = std::find_if(kDescriptors.begin(), kDescriptors.end(),
                                    [family](const CodecDescriptor& d) { return d.family == family; });
    return found == kDescriptors.end() ? nullptr : &*found;
}

const CodecDescriptor& UncompressedDescriptor() {
    static const CodecDescriptor& uncompressed = *FindDescriptor(kUncompressedFamily);
    return uncompressed;
}

const CodecDescriptor& DescriptorFor(AVCodecID codecId) {
    const auto found = std::find_if(kDescriptors.begin(), kDescriptors.end(),
                                    [codecId](const CodecDescriptor& d) { return d.codecId == codecId; });
    return (found == kDescriptors.end() || codecId == AV_CODEC_ID_NONE) ? kGeneric : *found;
}

int FamilyRank(AVCodecID codecId) {
    if (codecId == AV_CODEC_ID_NONE) return static_cast<int>(&UncompressedDescriptor() - kDescriptors.data());
    for (std::size_t i = 0; i < kDescriptors.size(); ++i) {
        if (kDescriptors[i].codecId == codecId) return static_cast<int>(i);
    }
    return static_cast<int>(kDescriptors.size());
}

// The scale runs linearly: the finest quality is the finest step (quantiser 1, CRF 1), quality 0
// the coarsest (31, 51). At the usual 75 % (7500): quantiser 8, CRF 12.
int EncoderQualityValue(QualityScale scale, std::int32_t quality) {
    if (quality < 0) return -1;
    const std::int32_t coarseness = kQualityFinest - std::min(quality, kQualityFinest);
    switch (scale) {
        case QualityScale::Quantiser:
            return kFinestStep + coarseness * (kCoarsestQuantiser - kFinestStep) / kQualityFinest;
        case QualityScale::Crf:
            return std::max(kFinestStep, coarseness * kCoarsestCrf / kQualityFinest);
        case QualityScale::Ignored:
            return -1;
    }
    return -1;
}

const std::array<EncoderOption, 11>& NoDelayOptions() { return kNoDelay; }

}  // namespace camvex
