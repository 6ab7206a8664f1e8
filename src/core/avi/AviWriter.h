// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes an AVI file with one video stream, front to back: headers, then one '00dc' chunk per
// frame, then the indexes. Files larger than one segment become OpenDML (AVI 2.0) files: further
// RIFF 'AVIX' segments, a standard index (ix00) per segment, a super index (indx) in the stream
// header and the total frame count (dmlh). The first segment keeps an idx1 index, so players that
// only know AVI 1.0 still read it. Memory holds only the index of the current segment.
//
// Order: constructor (creates the file), SetStream, WriteFrame per frame, Finish. A writer
// destroyed without Finish leaves an incomplete file for its owner to remove.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "avi/RiffWriter.h"

namespace camvex {

// The stream information record (AVISTREAMINFO) a stream is created from.
struct AviStreamInfo {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwCaps = 0;
    std::uint16_t wPriority = 0;
    std::uint16_t wLanguage = 0;
    std::uint32_t dwScale = 0;
    std::uint32_t dwRate = 0;
    std::uint32_t dwStart = 0;
    std::uint32_t dwLength = 0;
    std::uint32_t dwInitialFrames = 0;
    std::uint32_t dwSuggestedBufferSize = 0;
    std::uint32_t dwQuality = 0;
    std::uint32_t dwSampleSize = 0;
    struct {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    } rcFrame;
    std::uint32_t dwEditCount = 0;
    std::uint32_t dwFormatChangeCount = 0;
};

inline constexpr std::uint32_t kAviIfKeyframe = 0x10;

class AviWriter {
public:
    static constexpr std::uint64_t kDefaultSegmentSizeBytes = std::uint64_t{1} << 30;
    // Segments stay well below the 4 GiB a RIFF size field can count.
    static constexpr std::uint64_t kMaxSegmentSizeBytes = std::uint64_t{2} << 30;
    // Super index entries reserved in the header: one per segment, 1 TiB at the default size.
    static constexpr std::uint32_t kSuperIndexEntries = 1024;

    // Creates the file (EFOpenError when it cannot).
    explicit AviWriter(const std::filesystem::path& name,
                       std::uint64_t segmentSizeBytes = kDefaultSegmentSizeBytes);
    // Writes into a file its owner created (and keeps open); `name` names it in messages.
    AviWriter(int descriptor, const std::filesystem::path& name,
              std::uint64_t segmentSizeBytes = kDefaultSegmentSizeBytes);
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // The video stream and its format (a bitmap info header and the codec's data); once.
    void SetStream(const AviStreamInfo& info, std::span<const std::uint8_t> format);
    // Appends one frame at `position`, which must be the next one; returns the bytes of its chunk
    // (header, data, pad byte).
    std::uint32_t WriteFrame(std::int64_t position, std::span<const std::uint8_t> data, bool keyFrame);
    // Writes the indexes and patches lengths and counts, and raises the suggested buffer size to
    // the largest frame written when the header's value is smaller: the file is complete.
    void Finish();

    [[nodiscard]] std::int64_t FramesWritten() const { return totalFrames_; }
    [[nodiscard]] int SegmentCount() const { return segmentCount_; }

private:
    struct IndexEntry {
        std::uint32_t offsetFromMovi;  // of the chunk header, from the 'movi' list type
        std::uint32_t sizeBytes;
        bool keyFrame;
    };
    struct SuperIndexEntry {
        std::uint64_t offset;  // of the ix00 chunk
        std::uint32_t sizeBytes;
        std::uint32_t frames;
    };

    void WriteHeaders(std::span<const std::uint8_t> format);
    void BeginSegment();
    void EndSegment(bool withStandardIndex);
    void WriteStandardIndex();
    void WriteIdx1();
    void WriteSuperIndex();

    RiffWriter riff_;
    std::uint64_t segmentSizeBytes_;
    AviStreamInfo info_;
    bool streamSet_ = false;
    bool finished_ = false;

    // Positions patched when the file is finished.
    std::uint64_t avihTotalFramesPosition_ = 0;  // avih.dwTotalFrames
    std::uint64_t avihMaxBytesPerSecPosition_ = 0;
    std::uint64_t avihSuggestedBufferSizePosition_ = 0;  // avih.dwSuggestedBufferSize
    std::uint64_t strhSuggestedBufferSizePosition_ = 0;  // strh.dwSuggestedBufferSize
    std::uint64_t strhLengthPosition_ = 0;               // strh.dwLength
    std::uint64_t superIndexPosition_ = 0;               // JUNK reserved for indx
    std::uint64_t odmlPosition_ = 0;                     // JUNK reserved for LIST odml / dmlh

    RiffWriter::Mark riffMark_;
    RiffWriter::Mark moviMark_;
    std::uint64_t moviListPosition_ = 0;  // the 'movi' list type of the current segment
    int segmentCount_ = 0;
    std::uint32_t firstSegmentFrames_ = 0;
    std::vector<IndexEntry> segmentIndex_;
    std::vector<SuperIndexEntry> superIndex_;
    std::int64_t totalFrames_ = 0;
    std::uint64_t totalFrameBytes_ = 0;
    std::uint32_t largestFrameBytes_ = 0;
};

}  // namespace camvex
