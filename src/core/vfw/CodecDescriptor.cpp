#include "vfw/CodecDescriptor.h"

#include <algorithm>

#include "vfw/CodecInfo.h"

namespace camvex {
namespace {

// Quality that reproduces x264's own default rate factor 23 on the CRF mapping below.
constexpr std::int32_t kX264DefaultQuality = (51 - 23) * 10000 / 51;

const std::array<CodecDescriptor, 7> kDescriptors{{
    // Every frame a key frame and plays everywhere: the default for evidence footage. Full-range
    // 4:2:0 is what every MJPEG decoder reads. One thread: with slices the encoder gives up its
    // optimal Huffman tables, and the files grow by a quarter for the same pixels.
    {"MJPEG",
     AV_CODEC_ID_MJPEG,
     QualityScale::Quantiser,
     MakeFourCC("MJPG"),
     AV_PIX_FMT_YUVJ420P,
     1,
     7500,
     {},
     false},
    // "XVID" is the tag players recognise most widely for MPEG-4 part 2 in AVI.
    {"MPEG-4",
     AV_CODEC_ID_MPEG4,
     QualityScale::Quantiser,
     MakeFourCC("XVID"),
     AV_PIX_FMT_YUV420P,
     0,
     7500,
     {}},
    // zerolatency: no look-ahead, no B-frames, sliced threads; one packet per frame.
    {"H.264",
     AV_CODEC_ID_H264,
     QualityScale::Crf,
     0,
     AV_PIX_FMT_YUV420P,
     250,
     kX264DefaultQuality,
     {{{"preset", "veryfast"}, {"tune", "zerolatency"}}}},
    {"FFV1", AV_CODEC_ID_FFV1, QualityScale::Ignored, 0, AV_PIX_FMT_NONE, 0, 10000, {}},
    {"HuffYUV", AV_CODEC_ID_HUFFYUV, QualityScale::Ignored, 0, AV_PIX_FMT_NONE, 1, 10000, {}},
    {"HuffYUV", AV_CODEC_ID_FFVHUFF, QualityScale::Ignored, 0, AV_PIX_FMT_NONE, 1, 10000, {}},
    // Full frames: 24-bit bottom-up rows as the bitmap holds them (BI_RGB).
    {"Uncompressed", AV_CODEC_ID_NONE, QualityScale::Ignored, 0, AV_PIX_FMT_BGR24, 1, 10000, {}},
}};

const CodecDescriptor kGeneric{
    "other", AV_CODEC_ID_NONE, QualityScale::Quantiser, 0, AV_PIX_FMT_NONE, 0, 7500, {}};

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

const CodecDescriptor& UncompressedDescriptor() { return kDescriptors[6]; }

const CodecDescriptor& DescriptorFor(AVCodecID codecId) {
    const auto found = std::find_if(kDescriptors.begin(), kDescriptors.end(),
                                    [codecId](const CodecDescriptor& d) { return d.codecId == codecId; });
    return (found == kDescriptors.end() || codecId == AV_CODEC_ID_NONE) ? kGeneric : *found;
}

int FamilyRank(AVCodecID codecId) {
    if (codecId == AV_CODEC_ID_NONE) return static_cast<int>(kDescriptors.size()) - 1;
    for (std::size_t i = 0; i < kDescriptors.size(); ++i) {
        if (kDescriptors[i].codecId == codecId) return static_cast<int>(i);
    }
    return static_cast<int>(kDescriptors.size());
}

// The scale runs linearly: quality 10000 is the finest step (quantiser 1, CRF 1; CRF 0 would switch
// x264 to its lossless profile that few players decode), quality 0 the coarsest (31, 51).
// At the usual 75 % (7500): quantiser 8, CRF 12.
int EncoderQualityValue(QualityScale scale, std::int32_t quality) {
    if (quality < 0) return -1;
    const std::int32_t clamped = std::min<std::int32_t>(quality, 10000);
    switch (scale) {
        case QualityScale::Quantiser:
            return 1 + (10000 - clamped) * 30 / 10000;
        case QualityScale::Crf:
            return std::max(1, (10000 - clamped) * 51 / 10000);
        case QualityScale::Ignored:
            return -1;
    }
    return -1;
}

const std::array<EncoderOption, 11>& NoDelayOptions() { return kNoDelay; }

}  // namespace camvex
