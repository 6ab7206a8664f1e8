// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One JPEG stream and the picture it decodes to. The scene reader loads each frame's bytes with
// LoadJPEG; DecodedBitmap decodes them once (libjpeg, straight into the Bitmap's rows) and keeps
// the result until the next load. The other direction, Bitmap to JPEG bytes, is Compress.
// When the run-time JPEG library is bound and in use (runtimejpeg/IjlBinding.h) and IJLEnabled is set,
// both directions try it first; libjpeg takes every image it does not complete.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "base/Errors.h"
#include "bitmap/Bitmap.h"

namespace camvex {

class YuvFrame;

// A JPEG failure. Library failures read "JPEG error #%d" with the libjpeg message code in use
// (MessageCode()); our own checks (size limit, colour space) carry a readable text and code -1.
class EJPEG : public EInvalidGraphic {
public:
    explicit EJPEG(int messageCode);
    EJPEG(int messageCode, const std::string& message);
    [[nodiscard]] int MessageCode() const { return messageCode_; }

private:
    int messageCode_;
};

// The compressed bytes and what their header says. Images assigned from one another share one
// holder; a holder never changes after it is filled, so sharing needs no copy-on-write.
struct TJPEGData {
    std::vector<std::uint8_t> bytes;
    std::int32_t width = 0;  // header size at full scale
    std::int32_t height = 0;
    bool grayscale = false;       // the JPEG's colour space is gray
    std::int32_t components = 0;  // colour components in the frame header (1 gray, 3 colour, 4 CMYK)
};

// The settings a new TJPEGImage starts with (one record for the whole process).
struct TJPEGDefaults {
    std::uint8_t jpegQuality = 90;
    bool forceGray = false;
    bool fastDecode = false;
    bool paletteOutput = false;
    bool showProgressive = false;
    bool progressiveFile = false;
    int scaleShift = 0;
    bool blockSmoothing = true;
    bool ijlEnabled = true;
};
TJPEGDefaults& JPEGDefaults();

enum class ProgressStage { Starting, Running, Ending };

class TJPEGImage {
public:
    // Called at the start and end of a decode or encode and while it runs (at most every 500 ms,
    // only when the whole percentage changed). Returning false aborts the decode quietly: the
    // bitmap keeps what was decoded so far.
    using ProgressHandler = std::function<bool(ProgressStage stage, int percentDone)>;
    using ChangeHandler = std::function<void()>;

    TJPEGImage();
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage& other);
    TJPEGImage& operator=(const TJPEGImage& other);
    TJPEGImage(TJPEGImage&&) noexcept;
    TJPEGImage& operator=(TJPEGImage&&) noexcept;

    // Takes the bytes as the new JPEG stream (no copy) and reads its header; fails with EJPEG when
    // they do not begin a JPEG stream. Empty bytes load without failing: the decode reports them.
    void LoadJPEG(std::vector<std::uint8_t> bytes);
    // Takes every byte from the stream's position to its end ("Stream-Read-Fehler" when fewer arrive).
    void LoadJPEG(std::istream& stream);
    void LoadFromFile(const std::filesystem::path& fileName);

    // Decodes on the first request after a load and returns the same cached Bitmap afterwards,
    // also after a failed decode (then empty or partly filled). The image owns the Bitmap.
    const Bitmap& DecodedBitmap();
    [[nodiscard]] bool LastDecodeClean() const { return lastDecodeClean_; }
    // Moves the decoded picture (DecodedBitmap()) into `bitmap` without copying its pixels and
    // keeps `bitmap`'s former memory for the next decode. The image is left as after loading its
    // bytes again: the next request decodes them anew.
    void TakeDecodedBitmap(Bitmap& bitmap);
    // Decodes a 4:2:0 colour JPEG straight into YCbCr planes (with libjpeg) when the settings ask
    // for the plain full-size colour picture (no gray, palette or scaling), the run-time library
    // would not be tried first (it decodes to 24-bit colour only) and it decodes without a fault;
    // false otherwise (the frame's samples are then undefined, the image as it was):
    // DecodedBitmap decodes those, and reports their faults.
    [[nodiscard]] bool DecodeYuv420(YuvFrame& frame) const;

    // The cached bitmap's size if there is one, else the header's (scaled by ScaleShift).
    [[nodiscard]] std::int32_t Width();
    [[nodiscard]] std::int32_t Height();
    // Neither JPEG bytes nor a bitmap.
    [[nodiscard]] bool Empty() const;
    // A JPEG image's size follows from its bytes: both always fail with EInvalidGraphicOperation.
    [[noreturn]] void SetWidth(int width);
    [[noreturn]] void SetHeight(int height);

    [[nodiscard]] std::uint8_t JpegQuality() const { return jpegQuality_; }
    void SetJpegQuality(std::uint8_t quality) { jpegQuality_ = quality; }
    [[nodiscard]] bool ForceGray() const { return forceGray_; }
    void SetForceGray(bool value);
    [[nodiscard]] bool FastDecode() const { return fastDecode_; }
    void SetFastDecode(bool value);
    [[nodiscard]] bool PaletteOutput() const { return paletteOutput_; }
    void SetPaletteOutput(bool value);
    [[nodiscard]] bool ShowProgressive() const { return showProgressive_; }
    void SetShowProgressive(bool value);
    [[nodiscard]] bool ProgressiveFile() const { return progressiveFile_; }
    void SetProgressiveFile(bool value) { progressiveFile_ = value; }
    [[nodiscard]] int ScaleShift() const { return scaleShift_; }
    void SetScaleShift(int shift);  // 0 to 3: decode at 1/2^shift of full size
    [[nodiscard]] bool BlockSmoothing() const { return blockSmoothing_; }
    void SetBlockSmoothing(bool value);
    [[nodiscard]] bool IJLEnabled() const { return ijlEnabled_; }
    void SetIJLEnabled(bool value) { ijlEnabled_ = value; }

    void SetOnProgress(ProgressHandler handler) { onProgress_ = std::move(handler); }
    void SetOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }

    // Drops the JPEG bytes and keeps a copy of the bitmap (encode with Compress).
    void Assign(const Bitmap& bitmap);
    // Shares the other image's JPEG bytes and copies its cached bitmap if it has one.
    void Assign(const TJPEGImage& other);
    // The bitmap takes a copy of DecodedBitmap().
    void AssignTo(Bitmap& bitmap);

    // If the image holds no JPEG bytes, encodes the cached bitmap (JpegQuality, ForceGray,
    // ProgressiveFile). A bitmap of zero size leaves the bytes empty.
    void Compress();
    // Encodes if needed, then writes the JPEG bytes unchanged.
    void SaveToStream(std::ostream& stream);
    void SaveToFile(const std::filesystem::path& fileName);
    [[nodiscard]] const std::vector<std::uint8_t>& JpegBytes() const;

private:
    [[nodiscard]] bool RunTimeLibraryMayDecode() const;
    bool CompressWithRunTimeLibrary(const Bitmap& bgr24);
    class LibjpegDecode;
    bool DecodeWithLibjpeg(std::int64_t& rowsDecoded);
    void KeepOnlyDecodedRows(std::int64_t rowsDecoded);
    void EndDecode(bool finished);
    void DropBitmapForNewSettings();
    void Changed();

    std::shared_ptr<const TJPEGData> data_;
    Bitmap bitmap_;
    bool hasBitmap_ = false;
    bool paletteChanged_ = false;
    bool lastDecodeClean_ = false;

    std::uint8_t jpegQuality_;
    bool forceGray_;
    bool fastDecode_;
    bool paletteOutput_;
    bool showProgressive_;
    bool progressiveFile_;
    int scaleShift_;
    bool blockSmoothing_;
    bool ijlEnabled_;

    ProgressHandler onProgress_;
    ChangeHandler onChange_;
    std::vector<std::uint8_t*> rowPointers_;  // reused between decodes of one image
};

}  // namespace camvex
