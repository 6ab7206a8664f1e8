// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/CompressionManager.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "codec/CodecDescriptor.h"
#include "codec/LibavEncoder.h"
#include "codec/LibavHandles.h"
#include "codec/LibavLibrary.h"
#include "codec/SourceJpegCodec.h"
#include "codec/UncompressedCodec.h"

namespace camvex {
namespace {

// This prefix is joined with the encoder's name to make each libav codec's driver string, so the
// encoder "mjpeg" gets "libavcodec mjpeg". FindInstalled compares that string to recognise the
// codec, and the result is cut to kMaxDriverChars.
constexpr std::string_view kLibavDriverPrefix = "libavcodec ";
// FindInstalled tells codecs apart by this driver string together with the type, not by the
// handler code.
constexpr std::string_view kUncompressedDriver = "camvex full frames";
// The handler code of full frames; the format itself says BI_RGB.
constexpr std::uint32_t kUncompressedHandler = MakeFourCC("DIB ");
// Every record built in this file reports this value as versionIcm.
constexpr std::uint32_t kIcmVersion = 0x0104;

// Encoders that cannot work here: opening them hangs, or they keep frames back whatever they are
// told, so a frame in would not give a frame out.
const std::array<DeniedEncoder, 3> kDenied{{
    {"libsvtav1", "blocks forever inside its open call at 320x240"},
    {"librav1e", "keeps frames back for its look-ahead; no setting gives one packet per frame"},
    {"mpeg1video", "keeps one frame back; MPEG-1 has no low-delay mode"},
}};

// One listed codec is its record, the libav encoder behind it if there is one, its place in the
// user's order (lower ranks come first), and whether it is the source-JPEG codec.
struct InstalledCodec {
    CodecInfo info;
    const AVCodec* codec = nullptr;  // none: the uncompressed or the source-preserving codec
    int rank = 0;
    bool sourceJpeg = false;
};

// Copies a C string that may be null, cutting it to maxChars bytes. A null pointer gives an empty
// string.
std::string Truncated(const char* text, std::size_t maxChars) {
    std::string value = text != nullptr ? text : "";
    if (value.size() > maxChars) value.resize(maxChars);
    return value;
}

// Looks up the codec's id in libavformat's AVI (RIFF) video tag table only. The table list ends
// with nullptr, as av_codec_get_tag expects. A result of 0 means the codec has no tag.
std::uint32_t RiffFourCC(const AVCodec* codec) {
    const AVCodecTag* const tables[] = {Libav().avformat_get_riff_video_tags(), nullptr};
    return Libav().av_codec_get_tag(tables, codec->id);
}

// Sets the quality flag unless the descriptor ignores quality. Sets the temporal flag unless
// libavcodec marks the codec intra-only, so a codec with no known properties counts as temporal.
// fourcc is the handler code to report, which the caller may have taken from the descriptor
// instead of the RIFF tag.
CodecInfo InfoFor(const AVCodec* codec, std::uint32_t fourcc) {
    const CodecDescriptor& descriptor = DescriptorFor(codec->id);
    CodecInfo info;
    info.fccHandler = fourcc;
    const AVCodecDescriptor* properties = Libav().avcodec_descriptor_get(codec->id);
    if (descriptor.qualityScale != QualityScale::Ignored) info.flags |= kVidcfQuality;
    if (properties == nullptr || (properties->props & AV_CODEC_PROP_INTRA_ONLY) == 0)
        info.flags |= kVidcfTemporal;
    // The version is that of the libavcodec headers this was built against, packed by
    // LIBAVCODEC_VERSION_INT.
    info.version = LIBAVCODEC_VERSION_INT;
    info.versionIcm = kIcmVersion;
    info.name = Truncated(codec->name, CodecInfo::kMaxNameChars);
    info.description = Truncated(codec->long_name, CodecInfo::kMaxDescriptionChars);
    info.driver =
        Truncated((std::string(kLibavDriverPrefix) + codec->name).c_str(), CodecInfo::kMaxDriverChars);
    return info;
}

CodecInfo UncompressedInfo() {
    CodecInfo info;
    info.fccHandler = kUncompressedHandler;
    info.version = 1;
    info.versionIcm = kIcmVersion;
    info.name = "uncompressed";
    info.description = "Full frames (uncompressed 24-bit RGB)";
    info.driver = std::string(kUncompressedDriver);
    return info;
}

// Its handler code is MJPG, so FindInstalled tells it apart from a libav MJPEG encoder only by its
// driver string.
CodecInfo SourceJpegInfo() {
    CodecInfo info;
    info.fccHandler = MakeFourCC("MJPG");
    info.version = 1;
    info.versionIcm = kIcmVersion;
    info.name = std::string(kSourceJpegCodecName);
    info.description =
        "MJPEG keeping the camera's own JPEG data; quality applies only to frames that must be "
        "encoded again";
    info.driver = std::string(kSourceJpegDriver);
    return info;
}

// The codecs this program brings itself: listed and opened without loading libav.
const std::array<InstalledCodec, 2>& OwnCodecs() {
    // Ranked with MJPEG and listed after it (the sort keeps the order of equal ranks).
    static const std::array<InstalledCodec, 2> own{{
        {SourceJpegInfo(), nullptr, FamilyRank(AV_CODEC_ID_MJPEG), true},
        {UncompressedInfo(), nullptr, FamilyRank(AV_CODEC_ID_NONE)},
    }};
    // This is built once, on the first call. FindInstalled returns pointers into this array, so
    // those pointers stay valid for the whole program.
    return own;
}

// Lists every libav video encoder with an AVI tag, then the two own codecs, sorted stably by rank.
// Equal ranks keep libav's order, and the own codecs come after the libav codecs of their rank.
std::vector<InstalledCodec> ListInstalled() {
    std::vector<InstalledCodec> installed;
    void* iterator = nullptr;
    while (const AVCodec* codec = Libav().av_codec_iterate(&iterator)) {
        if (codec->type != AVMEDIA_TYPE_VIDEO || !Libav().av_codec_is_encoder(codec)) continue;
        const std::uint32_t fourcc = RiffFourCC(codec);
        if (fourcc == 0) continue;  // no AVI tag (raw video's tag 0 is the uncompressed codec below)
        const CodecDescriptor& descriptor = DescriptorFor(codec->id);
        // A descriptor's own FourCC overrides the RIFF tag as the handler code. The rank comes
        // from FamilyRank of the codec id.
        installed.push_back({InfoFor(codec, descriptor.fourcc != 0 ? descriptor.fourcc : fourcc), codec,
                             FamilyRank(codec->id)});
    }
    installed.insert(installed.end(), OwnCodecs().begin(), OwnCodecs().end());
    std::stable_sort(installed.begin(), installed.end(),
                     [](const InstalledCodec& a, const InstalledCodec& b) { return a.rank < b.rank; });
    return installed;
}

const std::vector<InstalledCodec>& Installed() {
    // Built once, on first use. Later calls, and the indices Info hands out, all see the same
    // list.
    static const std::vector<InstalledCodec> installed = ListInstalled();
    return installed;
}

// The own codecs are searched first, so opening one of them never builds the libav list. The first
// codec whose driver and type match wins.
const InstalledCodec* FindInstalled(const CodecInfo& info) {
    for (const InstalledCodec& codec : OwnCodecs()) {
        if (codec.info.driver == info.driver && codec.info.fccType == info.fccType) return &codec;
    }
    for (const InstalledCodec& codec : Installed()) {
        if (codec.info.driver == info.driver && codec.info.fccType == info.fccType) return &codec;
    }
    return nullptr;
}

// Hardware encoders (VAAPI, NVENC, Quick Sync, V4L2 memory-to-memory) need a device node; without
// one there is nothing to open, and a failed Quick Sync open even leaks inside libavcodec.
bool HardwareDevicePresent() {
    // Checked once per process, so a device that appears later is not seen. Filesystem errors are
    // ignored: if /dev cannot be read, the iteration is empty and the answer is false.
    static const bool present = [] {
        std::error_code ignored;
        if (std::filesystem::exists("/dev/dri", ignored) ||
            std::filesystem::exists("/dev/nvidiactl", ignored)) {
            return true;
        }
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored)) {
            // rfind at position 0 is a prefix test, so any /dev entry whose name starts with
            // "video", such as video0, counts as a device.
            if (entry.path().filename().string().rfind("video", 0) == 0) return true;
        }
        return false;
    }();
    return present;
}

// Hybrid encoders count as well as purely hardware ones.
bool NeedsHardware(const AVCodec* codec) {
    return (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)) != 0;
}

// This is an exact match on the encoder name, so other encoders of the same codec are still
// opened.
bool Denied(const AVCodec* codec) {
    return std::any_of(kDenied.begin(), kDenied.end(),
                       [codec](const DeniedEncoder& denied) { return denied.name == codec->name; });
}

}  // namespace

// Only the video type has codecs. index counts over the ranked list, so index 0 is the first
// ranked codec. The first call builds that list.
bool CompressionManager::Info(std::uint32_t fccType, std::size_t index, CodecInfo& info) {
    if (fccType != kIcTypeVideo) return false;
    const auto& installed = Installed();
    if (index >= installed.size()) return false;
    info = installed[index].info;
    return true;
}

// Reads only the static own array, so the libav list is not built.
std::vector<CodecInfo> CompressionManager::OwnInfos() {
    std::vector<CodecInfo> infos;
    for (const InstalledCodec& codec : OwnCodecs()) infos.push_back(codec.info);
    return infos;
}

// The own codecs open without libav. A libav encoder gets no handle when it is denied,
// experimental, or needs hardware with no device present. Otherwise it must pass Probe, and a
// camvex::Exception from construction or Probe also means no handle.
std::unique_ptr<CodecHandle> CompressionManager::Open(const CodecInfo& info) {
    const InstalledCodec* installed = FindInstalled(info);
    if (installed == nullptr) return nullptr;
    if (installed->sourceJpeg) {
        return std::make_unique<CodecHandle>(installed->info, std::make_unique<SourceJpegCodec>());
    }
    if (installed->codec == nullptr) {
        return std::make_unique<CodecHandle>(installed->info, std::make_unique<UncompressedCodec>());
    }
    const AVCodec* codec = installed->codec;
    if (Denied(codec) || (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0) return nullptr;
    if (NeedsHardware(codec) && !HardwareDevicePresent()) return nullptr;
    try {
        auto encoder =
            std::make_unique<LibavEncoder>(codec, DescriptorFor(codec->id), installed->info.fccHandler);
        encoder->Probe();
        CodecInfo opened = installed->info;
        // The opened record takes the encoder's FourCC, which may differ from the listed handler
        // code; the listed record is left unchanged.
        opened.fccHandler = encoder->FourCC();
        return std::make_unique<CodecHandle>(opened, std::move(encoder));
    } catch (const Exception&) {
        return nullptr;  // cannot compress here: no codec handle, exactly like a refused open
    }
}

// A view of the static table, so it stays valid for the whole program.
std::span<const DeniedEncoder> CompressionManager::DeniedEncoders() { return kDenied; }

}  // namespace camvex
