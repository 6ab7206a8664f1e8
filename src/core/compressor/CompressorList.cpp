// SPDX-License-Identifier: GPL-3.0-or-later
#include "compressor/CompressorList.h"

#include <algorithm>
#include <cctype>

#include "codec/CompressionManager.h"
#include "codec/LibavHandles.h"

namespace camvex {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

bool Matches(const TCompressor& compressor, std::string_view wanted) {
    return EqualNoCase(compressor.ShortName(), wanted) ||
           EqualNoCase(TrimRight(compressor.FourCC()), wanted) ||
           EqualNoCase(compressor.DisplayText(), wanted);
}

// Appends the codec's compressor when the codec opens for compression here.
bool AppendIfOpens(CodecInfo info) {
    const std::unique_ptr<CodecHandle> handle = CompressionManager::Open(info);
    if (!handle) return false;
    handle->GetInfo(info);
    CompressorList().push_back(std::make_unique<TCompressor>(info));
    return true;
}

// Appends every listed codec that opens for compression and, when a name is given, whose listing
// matches it.
void AppendOpened(std::string_view wanted) {
    // Probing encoders makes the unusable ones complain; none of that is the user's concern.
    const LibavLogLevel quiet(AV_LOG_QUIET);
    CodecInfo info;
    for (std::size_t index = 0; CompressionManager::Info(kIcTypeVideo, index, info); ++index) {
        // One that cannot compress here is left out; the next index still follows.
        if (wanted.empty() || Matches(TCompressor(info), wanted)) (void)AppendIfOpens(info);
    }
}

}  // namespace

std::vector<std::unique_ptr<TCompressor>>& CompressorList() {
    static std::vector<std::unique_ptr<TCompressor>> list;
    return list;
}

void EnumerateCompressors() {
    CompressorList().clear();
    AppendOpened({});
}

void EnumerateCompressorsMatching(std::string_view nameFourccOrDisplayText) {
    const std::string_view wanted = TrimRight(nameFourccOrDisplayText);
    // An encoder may report its FourCC only once it is open, so a text that could be a FourCC
    // needs every codec opened to find the same one the whole list would give.
    if (wanted.size() <= 4) {
        EnumerateCompressors();
        return;
    }
    CompressorList().clear();
    // No libav encoder carries the name of one of the program's own codecs; looking there first
    // spares loading libav for them.
    for (const CodecInfo& own : CompressionManager::OwnInfos()) {
        if (Matches(TCompressor(own), wanted) && AppendIfOpens(own)) return;
    }
    AppendOpened(wanted);
    if (FindCompressor(wanted) == nullptr) EnumerateCompressors();
}

// The AVI file layer of this program needs no library-wide initialisation or clean-up; start-up
// only fills the list.
void CompressorUnitStartUp() { EnumerateCompressors(); }

void CompressorUnitShutDown() { CompressorList().clear(); }

TCompressor* FindCompressor(std::string_view nameFourccOrDisplayText) {
    const std::string_view wanted = TrimRight(nameFourccOrDisplayText);
    if (wanted.empty()) return nullptr;
    for (const auto& compressor : CompressorList()) {
        if (Matches(*compressor, wanted)) return compressor.get();
    }
    return nullptr;
}

}  // namespace camvex
