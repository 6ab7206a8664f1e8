// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The compression manager: lists the installed video codecs and opens them for compression.
// The installed codecs are libavcodec's video encoders that have a RIFF FourCC, plus the
// uncompressed full-frame codec, ordered for the user: MJPEG, MPEG-4 part 2, H.264, FFV1,
// HuffYUV, uncompressed, then the rest in libavcodec's order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "codec/CodecHandle.h"
#include "codec/CodecInfo.h"

namespace camvex {

struct DeniedEncoder {
    std::string_view name;
    std::string_view reason;
};

class CompressionManager {
public:
    // ICInfo: the record of the codec of this type at this index; false past the last codec.
    [[nodiscard]] static bool Info(std::uint32_t fccType, std::size_t index, CodecInfo& info);
    // The records of the codecs this program brings itself (keeping the camera's JPEG data, full
    // frames), also listed by Info; neither listing nor opening them loads libav.
    [[nodiscard]] static std::vector<CodecInfo> OwnInfos();
    // ICOpen(ICMODE_COMPRESS): the open codec, or none when it cannot compress here (a hardware
    // encoder without its device, an experimental one, one that refuses the probe size, one on
    // the deny-list).
    [[nodiscard]] static std::unique_ptr<CodecHandle> Open(const CodecInfo& info);
    // Encoders that are never opened, with the reason.
    [[nodiscard]] static std::span<const DeniedEncoder> DeniedEncoders();
};

}  // namespace camvex
