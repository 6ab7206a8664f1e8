// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One installed video codec: its identity, opening and closing it, the input and output picture
// formats derived from a frame bitmap, a compression sequence of one frame at a time, and the AVI
// file the compressed frames go into.
//
// Calling order: SetActive(true), SetQuality, SetKeyFrameRate, SetFrameRate once; then per output
// file PrepareCompressor(first frame), BeginAVI, CompressBegin, CompressBitmap + WriteFrame per
// frame, EndAVI (or DiscardAVI on cancel/failure) and CompressEnd.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "avi/PartialAviFile.h"
#include "codec/CodecInfo.h"

namespace camvex {

class Bitmap;
class CodecHandle;
class AviWriter;
class AviObserver;
class YuvFrame;

class TCompressor {
public:
    // An AVI is written under a partial name of its own (PartialAviFile) and renamed when complete,
    // so that a crash or a kill never leaves a half-written file under the final name.
    static constexpr std::string_view kPartialFileSuffix = PartialAviFile::kSuffix;

    // Opens a codec for compression: the compression manager's Open, or a codec of a test's own.
    using CodecOpener = std::function<std::unique_ptr<CodecHandle>(const CodecInfo&)>;

    explicit TCompressor(const CodecInfo& info);
    TCompressor(const CodecInfo& info, CodecOpener openCodec);
    ~TCompressor();
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;

    // Opens (true) or closes (false) the codec. A codec that does not open leaves the compressor
    // inactive without a failure; the operations that need the codec then fail with a clear message.
    void SetActive(bool value);
    [[nodiscard]] bool Active() const { return active_; }

    // Quality on the scale 0..10000, passed to every compression.
    void SetQuality(std::int32_t value) { quality_ = value; }
    [[nodiscard]] std::int32_t Quality() const { return quality_; }
    // Frames from one key frame to the next (0: the codec's own choice); codecs with inter frames
    // follow it from the next PrepareCompressor/CompressBegin on.
    void SetKeyFrameRate(std::int32_t value) { keyFrameRate_ = value; }
    [[nodiscard]] std::int32_t KeyFrameRate() const { return keyFrameRate_; }
    [[nodiscard]] std::int32_t DefaultKeyFrameRate() const { return defaultKeyFrameRate_; }
    [[nodiscard]] std::int32_t DefaultQuality() const { return defaultQuality_; }
    // Frames per second of the next AVI file, and the time base of the codec's bitstream.
    void SetFrameRate(std::int32_t value) { frameRate_ = value; }
    [[nodiscard]] std::int32_t FrameRate() const { return frameRate_; }

    // Derives the input and output formats and the buffers from the first frame of a sequence
    // (a 24-bit bitmap); every later frame of the sequence must have its size and depth.
    void PrepareCompressor(const Bitmap& bitmap);
    void CompressBegin();
    void CompressEnd();
    // Compresses one frame into the output buffer; fails with "TCompressor.CompressBitmap failed".
    void CompressBitmap(const Bitmap& bitmap);
    // Whether the codec also takes a frame as 4:2:0 YCbCr planes, and one such frame of the
    // prepared size (fails with "TCompressor.CompressPlanes failed").
    [[nodiscard]] bool TakesPlanes() const;
    void CompressPlanes(const YuvFrame& planes);

    // Claims the AVI `name` before its first frame is known: creates and locks its partial file.
    // False when another live run is writing that AVI (nothing is then touched). The claim is
    // taken over by the BeginAVI of the same name and released by DiscardAVI.
    [[nodiscard]] bool ReserveAVI(const std::filesystem::path& name);
    // Creates the AVI file under a partial name beside `name` (using the claim of ReserveAVI when
    // there is one). An older file of that name stays until EndAVI replaces it.
    void BeginAVI(const std::filesystem::path& name);
    // Appends the last compressed frame; returns the bytes the file grew by for it (chunk header,
    // data and pad byte). Each written frame needs its own CompressBitmap.
    std::int32_t WriteFrame();
    // The modification time (nanoseconds since the epoch) the next completed AVI gets; none keeps
    // the time of writing. Cleared by EndAVI and DiscardAVI.
    void SetAviModificationTime(std::optional<std::int64_t> value) { aviModificationNs_ = value; }
    // Completes the open file, writes it to the disk and renames it into place; does nothing when
    // no file is open.
    void EndAVI();
    // Closes the unfinished file and removes it (cancel or failure), and releases a claim; the
    // final name is not touched. Does nothing when none is open.
    void DiscardAVI();

    // Told when an AVI begins, is completed or is discarded (nullptr: nobody).
    void SetAviObserver(AviObserver* observer) { aviObserver_ = observer; }

    // True for the source-preserving MJPEG codec, which also takes finished JPEG frames.
    [[nodiscard]] bool TakesJpegFrames() const;
    // The next compressed frame is this JPEG (a key frame), for a codec that TakesJpegFrames; the
    // JPEG must show a picture of the prepared size.
    void CompressJpeg(std::span<const std::uint8_t> jpeg);

    [[nodiscard]] std::string ShortName() const;
    [[nodiscard]] std::string Description() const;
    // Short name + " [" + description + "]", what the codec list shows.
    [[nodiscard]] std::string DisplayText() const;
    [[nodiscard]] std::string FourCC() const;
    [[nodiscard]] std::int32_t FrameIndex() const { return frameIndex_; }
    [[nodiscard]] const CodecInfo& Info() const { return codecInfo_; }

    // What the codec state capture at the first activation recorded (may be empty).
    [[nodiscard]] const std::vector<std::uint8_t>& StateStream() const { return stateStream_; }
    // The formats of the prepared sequence: a 40-byte bitmap info header, for OutFormat followed by
    // the codec's own data. Empty before PrepareCompressor.
    [[nodiscard]] const std::vector<std::uint8_t>& InFormat() const { return inFormat_; }
    [[nodiscard]] const std::vector<std::uint8_t>& OutFormat() const { return outFormat_; }
    [[nodiscard]] std::int32_t OutBufferSize() const { return static_cast<std::int32_t>(outBufferBytes_); }
    // Byte count of the last compressed frame and whether the codec made it a key frame.
    [[nodiscard]] std::uint32_t LastFrameSizeBytes() const;
    [[nodiscard]] bool LastFrameKey() const { return lastFrameKey_; }
    [[nodiscard]] bool Compressing() const { return compressing_; }
    // The file being written (the temporary name), empty when none is open.
    [[nodiscard]] std::filesystem::path PartialFileName() const {
        return partial_ ? partial_->Name() : std::filesystem::path();
    }

    // Size at which the AVI file starts a new RIFF segment; only tests lower it.
    void SetSegmentSizeBytes(std::uint64_t value) { segmentSizeBytes_ = value; }

private:
    void CaptureState();
    void SendFramesInfo();
    void ReleaseBuffers();
    void RequireOpenCodec(const char* operation) const;
    void CloseFile();

    std::vector<std::uint8_t> stateStream_;
    bool active_ = false;
    std::int32_t defaultKeyFrameRate_ = 0;
    std::int32_t defaultQuality_ = 0;
    std::vector<std::uint8_t> inFormat_;
    std::vector<std::uint8_t> outFormat_;
    std::unique_ptr<std::uint8_t[]> outBuffer_;
    std::size_t outBufferBytes_ = 0;
    std::int32_t frameRate_ = 0;
    std::unique_ptr<AviWriter> outFile_;
    bool outStream_ = false;
    std::int32_t frameIndex_ = 0;
    std::int32_t quality_ = 0;
    std::int32_t keyFrameRate_ = 0;
    bool compressing_ = false;
    std::unique_ptr<CodecHandle> codecHandle_;
    CodecInfo codecInfo_;
    CodecOpener openCodec_;

    bool lastFrameKey_ = false;
    bool frameCompressed_ = false;           // a CompressBitmap result waits to be written
    std::optional<PartialAviFile> partial_;  // the claimed or open AVI's file
    std::optional<std::int64_t> aviModificationNs_;
    std::uint64_t segmentSizeBytes_;
    AviObserver* aviObserver_ = nullptr;
};

}  // namespace camvex
