// SPDX-License-Identifier: GPL-3.0-or-later
#include "avi/AviWriter.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/Errors.h"
#include "base/LittleEndian.h"

namespace camvex {
namespace {

// The avih flags are written once: an index is present, the chunks are interleaved, and chunk
// types can be trusted.
constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAvifIsInterleaved = 0x100;
constexpr std::uint32_t kAvifTrustCkType = 0x800;
constexpr std::uint8_t kAviIndexOfIndexes = 0x00;
constexpr std::uint8_t kAviIndexOfChunks = 0x01;
// In an ix00 entry the top bit of dwSize marks a frame that is not a key frame. Sizes stay below
// that bit because WriteFrame limits a frame to half the 32-bit range.
constexpr std::uint32_t kStandardIndexNotKey = 0x80000000u;
// The dmlh payload is reserved and left zero, except for dwTotalFrames, which Finish patches.
constexpr std::uint32_t kDmlhBytes = 248;
// dmlh.dwTotalFrames from the start of LIST odml: list header (8), 'odml', 'dmlh', chunk size.
constexpr std::uint64_t kDmlhTotalFramesOffset = 8 + 4 + 4 + 4;
// The header after the chunk header is wLongsPerEntry 2, subtype 1, type 1, nEntriesInUse 4,
// dwChunkId 4 and dwReserved 12 bytes, 24 in all. Each entry is qwOffset 8, dwSize 4 and
// dwDuration 4.
constexpr std::uint32_t kSuperIndexHeaderBytes = 24;
constexpr std::uint32_t kSuperIndexEntryBytes = 16;
constexpr std::string_view kFrameChunkId = "00dc";

// Checked narrowing for values written into 32-bit fields: anything above 4294967295 raises rather
// than wrapping.
std::uint32_t U32(std::uint64_t value, const std::filesystem::path& name) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw EWriteError("AVI value out of range in " + name.string());
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// The segment size is clamped to 1 .. kMaxSegmentSizeBytes. A value of 0 becomes 1, which starts a
// new segment before every frame after the first; 3 GiB becomes 2 GiB.
AviWriter::AviWriter(const std::filesystem::path& name, std::uint64_t segmentSizeBytes)
    : riff_(name), segmentSizeBytes_(std::clamp<std::uint64_t>(segmentSizeBytes, 1, kMaxSegmentSizeBytes)) {}

AviWriter::AviWriter(int descriptor, const std::filesystem::path& name, std::uint64_t segmentSizeBytes)
    : riff_(descriptor, name),
      segmentSizeBytes_(std::clamp<std::uint64_t>(segmentSizeBytes, 1, kMaxSegmentSizeBytes)) {}

AviWriter::~AviWriter() = default;

void AviWriter::SetStream(const AviStreamInfo& info, std::span<const std::uint8_t> format) {
    // A second call raises before touching anything, since the headers are written once at the
    // file's start.
    if (streamSet_) throw EWriteError("AVI stream already set in " + riff_.Name().string());
    info_ = info;
    WriteHeaders(format);
    streamSet_ = true;
    BeginSegment();
}

void AviWriter::WriteHeaders(std::span<const std::uint8_t> format) {
    riffMark_ = riff_.BeginList("RIFF", "AVI ");
    const auto hdrl = riff_.BeginList("LIST", "hdrl");

    const auto avih = riff_.BeginChunk("avih");
    // Example: dwScale 1 and dwRate 25 give 1000000 * 1 / 25 = 40000 microseconds; a zero rate
    // writes 0 instead of dividing by zero.
    const std::uint64_t microSecPerFrame =
        info_.dwRate > 0 ? std::uint64_t{1'000'000} * info_.dwScale / info_.dwRate : 0;
    riff_.WriteU32(U32(microSecPerFrame, riff_.Name()));  // dwMicroSecPerFrame
    // Positions of fields known only at the end are recorded as they are written, so Finish can
    // patch them in place.
    avihMaxBytesPerSecPosition_ = riff_.Position();
    riff_.WriteU32(0);                                                      // dwMaxBytesPerSec
    riff_.WriteU32(0);                                                      // dwPaddingGranularity
    riff_.WriteU32(kAvifHasIndex | kAvifIsInterleaved | kAvifTrustCkType);  // dwFlags
    avihTotalFramesPosition_ = riff_.Position();
    riff_.WriteU32(0);  // dwTotalFrames
    riff_.WriteU32(0);  // dwInitialFrames
    riff_.WriteU32(1);  // dwStreams
    avihSuggestedBufferSizePosition_ = riff_.Position();
    riff_.WriteU32(info_.dwSuggestedBufferSize);  // dwSuggestedBufferSize
    riff_.WriteU32(static_cast<std::uint32_t>(info_.rcFrame.right - info_.rcFrame.left));  // dwWidth
    riff_.WriteU32(static_cast<std::uint32_t>(info_.rcFrame.bottom - info_.rcFrame.top));  // dwHeight
    riff_.WriteZeros(16);                                                                  // dwReserved[4]
    riff_.EndChunk(avih);

    const auto strl = riff_.BeginList("LIST", "strl");
    const auto strh = riff_.BeginChunk("strh");
    riff_.WriteU32(info_.fccType);          // fccType
    riff_.WriteU32(info_.fccHandler);       // fccHandler
    riff_.WriteU32(info_.dwFlags);          // dwFlags
    riff_.WriteU16(info_.wPriority);        // wPriority
    riff_.WriteU16(info_.wLanguage);        // wLanguage
    riff_.WriteU32(info_.dwInitialFrames);  // dwInitialFrames
    riff_.WriteU32(info_.dwScale);          // dwScale
    riff_.WriteU32(info_.dwRate);           // dwRate
    riff_.WriteU32(info_.dwStart);          // dwStart
    strhLengthPosition_ = riff_.Position();
    riff_.WriteU32(0);  // dwLength
    strhSuggestedBufferSizePosition_ = riff_.Position();
    riff_.WriteU32(info_.dwSuggestedBufferSize);                       // dwSuggestedBufferSize
    riff_.WriteU32(info_.dwQuality);                                   // dwQuality
    riff_.WriteU32(info_.dwSampleSize);                                // dwSampleSize
    riff_.WriteU16(static_cast<std::uint16_t>(info_.rcFrame.left));    // rcFrame.left
    riff_.WriteU16(static_cast<std::uint16_t>(info_.rcFrame.top));     // rcFrame.top
    riff_.WriteU16(static_cast<std::uint16_t>(info_.rcFrame.right));   // rcFrame.right
    riff_.WriteU16(static_cast<std::uint16_t>(info_.rcFrame.bottom));  // rcFrame.bottom
    riff_.EndChunk(strh);

    const auto strf = riff_.BeginChunk("strf");
    riff_.WriteBytes(format);
    riff_.EndChunk(strf);

    // Room for the super index, used only if the file grows past its first segment.
    superIndexPosition_ = riff_.Position();
    // superIndexPosition_ is taken before the JUNK header, so WriteSuperIndex overwrites header
    // and payload together: 8 + 24 + 16 * 1024 = 16416 bytes, the same size whether the chunk
    // stays JUNK or becomes indx.
    const auto indxJunk = riff_.BeginChunk("JUNK");
    riff_.WriteZeros(kSuperIndexHeaderBytes + kSuperIndexEntryBytes * kSuperIndexEntries);
    riff_.EndChunk(indxJunk);
    riff_.EndChunk(strl);

    // Room for LIST odml with the total frame count, likewise.
    odmlPosition_ = riff_.Position();
    // The JUNK payload already holds 'odml', 'dmlh', 248 and the zeros, so patching only the chunk
    // id to LIST turns it into a valid LIST odml of 260 bytes.
    const auto odmlJunk = riff_.BeginChunk("JUNK");
    riff_.WriteFourCC("odml");
    riff_.WriteFourCC("dmlh");
    riff_.WriteU32(kDmlhBytes);
    riff_.WriteZeros(kDmlhBytes);
    riff_.EndChunk(odmlJunk);
    riff_.EndChunk(hdrl);
}

void AviWriter::BeginSegment() {
    // The first segment reuses the RIFF 'AVI ' list opened by WriteHeaders; only later segments
    // open a RIFF 'AVIX'.
    if (segmentCount_ > 0) riffMark_ = riff_.BeginList("RIFF", "AVIX");
    moviMark_ = riff_.BeginList("LIST", "movi");
    // This is the position of the 'movi' type just written; idx1 offsets and the ix00 base offset
    // count from it.
    moviListPosition_ = riff_.Position() - 4;
    ++segmentCount_;
    // Only the current segment's entries are kept; a finished segment's entries live on in its
    // ix00 or idx1.
    segmentIndex_.clear();
}

void AviWriter::EndSegment(bool withStandardIndex) {
    // The ix00 goes inside the movi list, before the list is closed, so the list's size covers it.
    if (withStandardIndex) WriteStandardIndex();
    riff_.EndChunk(moviMark_);
    // Only the first segment gets an idx1, placed after movi inside RIFF 'AVI '. Its frame count
    // becomes avih.dwTotalFrames for AVI 1.0 readers.
    if (segmentCount_ == 1) {
        firstSegmentFrames_ = static_cast<std::uint32_t>(segmentIndex_.size());
        WriteIdx1();
    }
    riff_.EndChunk(riffMark_);
}

std::uint32_t AviWriter::WriteFrame(std::int64_t position, std::span<const std::uint8_t> data,
                                    bool keyFrame) {
    // This also raises after Finish, so no frame lands behind the closed file's indexes.
    if (!streamSet_ || finished_) throw EWriteError("AVI stream not open in " + riff_.Name().string());
    if (position != totalFrames_)
        throw EWriteError("AVI frames must be appended in order in " + riff_.Name().string());
    if (data.size() > std::numeric_limits<std::uint32_t>::max() / 2) throw EWriteError("AVI frame too large");
    // The chunk is header, data and a pad byte for odd sizes: 1001 bytes take 8 + 1001 + 1 = 1010.
    const std::uint64_t chunkBytes = 8 + data.size() + (data.size() % 2);
    // Bytes of the current RIFF segment so far, counted from its size field.
    const std::uint64_t segmentBytes = riff_.Position() - riffMark_.sizeFieldPosition;
    // A segment always takes its first frame, even one larger than the segment size, so no segment
    // is empty.
    if (!segmentIndex_.empty() && segmentBytes + chunkBytes > segmentSizeBytes_) {
        // There is one super index entry per segment: once 1024 segments exist, starting the
        // 1025th raises.
        if (static_cast<std::uint32_t>(segmentCount_) + 1 > kSuperIndexEntries) {
            throw EWriteError("AVI super index full in " + riff_.Name().string());
        }
        EndSegment(true);  // the file becomes OpenDML: every segment gets its standard index
        BeginSegment();
    }
    const std::uint64_t chunkPosition = riff_.Position();
    riff_.WriteChunk(kFrameChunkId, data);
    // The frame reaches the file before it counts as written: a disk that fills up fails the frame
    // that does not fit (one write per frame, no seek), not the completion of the file later.
    riff_.Flush();
    // The offset is that of the chunk header, measured from the 'movi' type, as idx1 expects.
    segmentIndex_.push_back({U32(chunkPosition - moviListPosition_, riff_.Name()),
                             static_cast<std::uint32_t>(data.size()), keyFrame});
    // The frame is counted only after the write and flush succeed, so a frame that fails to write
    // is not counted.
    ++totalFrames_;
    totalFrameBytes_ += data.size();
    largestFrameBytes_ = std::max(largestFrameBytes_, static_cast<std::uint32_t>(data.size()));
    return static_cast<std::uint32_t>(chunkBytes);
}

void AviWriter::WriteStandardIndex() {
    // The ix00 chunk's own position, which its super index entry points at.
    const std::uint64_t indexPosition = riff_.Position();
    const auto ix = riff_.BeginChunk("ix00");
    riff_.WriteU16(2);                                                    // wLongsPerEntry
    riff_.WriteBytes(std::array<std::uint8_t, 2>{0, kAviIndexOfChunks});  // bIndexSubType, bIndexType
    riff_.WriteU32(static_cast<std::uint32_t>(segmentIndex_.size()));     // nEntriesInUse
    riff_.WriteFourCC(kFrameChunkId);                                     // dwChunkId
    // The base is the 'movi' type. Each dwOffset adds 8 to point past the chunk header at the
    // data, unlike idx1, which points at the header.
    riff_.WriteU64(moviListPosition_);                                    // qwBaseOffset
    riff_.WriteU32(0);                                                    // dwReserved
    for (const IndexEntry& entry : segmentIndex_) {
        riff_.WriteU32(entry.offsetFromMovi + 8);  // dwOffset: of the data, past the chunk header
        riff_.WriteU32(entry.sizeBytes | (entry.keyFrame ? 0 : kStandardIndexNotKey));  // dwSize
    }
    riff_.EndChunk(ix);
    // The entry records the whole chunk's size, including its 8-byte header, and the segment's
    // frame count as its duration.
    superIndex_.push_back({indexPosition, U32(riff_.Position() - indexPosition, riff_.Name()),
                           static_cast<std::uint32_t>(segmentIndex_.size())});
}

void AviWriter::WriteIdx1() {
    const auto idx1 = riff_.BeginChunk("idx1");
    for (const IndexEntry& entry : segmentIndex_) {
        riff_.WriteFourCC(kFrameChunkId);                     // ckid
        riff_.WriteU32(entry.keyFrame ? kAviIfKeyframe : 0);  // dwFlags
        riff_.WriteU32(entry.offsetFromMovi);                 // dwChunkOffset
        riff_.WriteU32(entry.sizeBytes);                      // dwChunkLength
    }
    riff_.EndChunk(idx1);
}

void AviWriter::WriteSuperIndex() {
    // Built in memory with the full reserved size in its header, then written in one patch over
    // the JUNK chunk. Entries beyond nEntriesInUse stay the zeros reserved earlier.
    std::vector<std::uint8_t> indx;
    const auto putFourCC = [&indx](std::string_view fourcc) {
        indx.insert(indx.end(), fourcc.begin(), fourcc.end());
    };
    putFourCC("indx");
    AppendLe32(indx, kSuperIndexHeaderBytes + kSuperIndexEntryBytes * kSuperIndexEntries);
    AppendLe16(indx, 4);                                               // wLongsPerEntry
    indx.push_back(0);                                                 // bIndexSubType
    indx.push_back(kAviIndexOfIndexes);                                // bIndexType
    AppendLe32(indx, static_cast<std::uint32_t>(superIndex_.size()));  // nEntriesInUse
    putFourCC(kFrameChunkId);                                          // dwChunkId
    indx.insert(indx.end(), 12, 0);                                    // dwReserved[3]
    for (const SuperIndexEntry& entry : superIndex_) {
        AppendLe64(indx, entry.offset);     // qwOffset
        AppendLe32(indx, entry.sizeBytes);  // dwSize
        AppendLe32(indx, entry.frames);     // dwDuration
    }
    riff_.PatchBytes(superIndexPosition_, indx);
}

void AviWriter::Finish() {
    if (finished_) return;
    if (!streamSet_) throw EWriteError("AVI stream not set in " + riff_.Name().string());
    // Set before anything is written, so a later call does not run a Finish that raised again.
    finished_ = true;
    // A file that never left its first segment gets no ix00 and stays a plain AVI 1.0 file with
    // idx1 only. Otherwise the last segment gets its ix00 like the others.
    EndSegment(segmentCount_ > 1);
    // strh.dwLength counts the frames of all segments, while avih.dwTotalFrames counts only the
    // first segment's.
    const auto frames = U32(static_cast<std::uint64_t>(totalFrames_), riff_.Name());
    riff_.PatchU32(strhLengthPosition_, frames);
    riff_.PatchU32(avihTotalFramesPosition_, firstSegmentFrames_);
    // A codec's frame can exceed one raw frame (lossless codecs on noisy pictures): players size
    // their read buffer from this value.
    if (largestFrameBytes_ > info_.dwSuggestedBufferSize) {
        riff_.PatchU32(avihSuggestedBufferSizePosition_, largestFrameBytes_);
        riff_.PatchU32(strhSuggestedBufferSizePosition_, largestFrameBytes_);
    }
    // dwMaxBytesPerSec: the average rate; players only size their buffers with it.
    if (totalFrames_ > 0 && info_.dwScale > 0) {
        // Example: 250 frames of 5000000 bytes in all, at dwRate 25 and dwScale 1, give 5000000 *
        // 25 / 1 / 250 = 500000 bytes per second, capped at the 32-bit maximum.
        const std::uint64_t bytesPerSec =
            totalFrameBytes_ * info_.dwRate / info_.dwScale / static_cast<std::uint64_t>(totalFrames_);
        riff_.PatchU32(avihMaxBytesPerSecPosition_,
                       static_cast<std::uint32_t>(
                           std::min<std::uint64_t>(bytesPerSec, std::numeric_limits<std::uint32_t>::max())));
    }
    // Only an OpenDML file fills the reserved room: the super index, the JUNK turned into LIST
    // odml, and dmlh.dwTotalFrames holding the count of all segments.
    if (segmentCount_ > 1) {
        WriteSuperIndex();
        riff_.PatchFourCC(odmlPosition_, "LIST");
        riff_.PatchU32(odmlPosition_ + kDmlhTotalFramesOffset, frames);
    }
    riff_.Close();
}

}  // namespace camvex
