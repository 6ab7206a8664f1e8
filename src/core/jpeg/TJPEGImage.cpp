// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/TJPEGImage.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "jpeg/JpegSession.h"
#include "jpeg/YuvDecode.h"
#include "runtimejpeg/IjlAttempt.h"
#include "runtimejpeg/IjlBinding.h"

namespace camvex {
namespace {

// Fills in what the header of the holder's bytes says; returns whether the JPEG has several scans.
bool ReadHeader(TJPEGData& holder) {
    jpeg::Decompressor session(holder.bytes.data(), holder.bytes.size(), nullptr);
    if (!jpeg::Guarded(session.errors, [&] { jpeg_read_header(&session.cinfo, TRUE); }))
        session.ThrowFailure();
    holder.width = static_cast<std::int32_t>(session.cinfo.image_width);
    holder.height = static_cast<std::int32_t>(session.cinfo.image_height);
    holder.grayscale = session.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    holder.components = session.cinfo.num_components;
    return jpeg_has_multiple_scans(&session.cinfo) != 0;
}

}  // namespace

TJPEGDefaults& JPEGDefaults() {
    static TJPEGDefaults defaults;
    return defaults;
}

TJPEGImage::TJPEGImage()
    : data_(std::make_shared<const TJPEGData>()),
      jpegQuality_(JPEGDefaults().jpegQuality),
      forceGray_(JPEGDefaults().forceGray),
      fastDecode_(JPEGDefaults().fastDecode),
      paletteOutput_(JPEGDefaults().paletteOutput),
      showProgressive_(JPEGDefaults().showProgressive),
      progressiveFile_(JPEGDefaults().progressiveFile),
      scaleShift_(JPEGDefaults().scaleShift),
      blockSmoothing_(JPEGDefaults().blockSmoothing),
      ijlEnabled_(JPEGDefaults().ijlEnabled) {}

TJPEGImage::~TJPEGImage() = default;
TJPEGImage::TJPEGImage(const TJPEGImage&) = default;
TJPEGImage& TJPEGImage::operator=(const TJPEGImage&) = default;
TJPEGImage::TJPEGImage(TJPEGImage&&) noexcept = default;
TJPEGImage& TJPEGImage::operator=(TJPEGImage&&) noexcept = default;

void TJPEGImage::Changed() {
    if (onChange_) onChange_();
}

void TJPEGImage::LoadJPEG(std::vector<std::uint8_t> bytes) {
    auto holder = std::make_shared<TJPEGData>();
    holder->bytes = std::move(bytes);
    data_ = holder;
    hasBitmap_ = false;
    if (!holder->bytes.empty()) progressiveFile_ = ReadHeader(*holder);
    paletteChanged_ = true;
    Changed();
}

void TJPEGImage::LoadJPEG(std::istream& stream) {
    std::vector<std::uint8_t> bytes;
    const std::streampos start = stream.tellg();
    if (start != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
        const std::streamoff sizeBytes = stream.tellg() - start;
        stream.seekg(start);
        if (sizeBytes < 0) throw EReadError();
        bytes.resize(static_cast<std::size_t>(sizeBytes));
        if (!stream.read(reinterpret_cast<char*>(bytes.data()), sizeBytes)) throw EReadError();
    } else {
        // Not seekable: the bytes up to the end are all there is.
        stream.clear();
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    LoadJPEG(std::move(bytes));
}

void TJPEGImage::LoadFromFile(const std::filesystem::path& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw EFOpenError(fileName.string());
    LoadJPEG(file);
}

const Bitmap& TJPEGImage::DecodedBitmap() {
    if (hasBitmap_) return bitmap_;
    hasBitmap_ = true;
    lastDecodeClean_ = false;
    if (RunTimeLibraryMayDecode()) {
        const jpeg::IjlDecodeOutcome outcome = jpeg::TryIjlDecode(
            *UsableIjl(), {data_->bytes, data_->width, data_->height, data_->components}, bitmap_);
        lastDecodeClean_ = outcome.noErrorEscaped;
        if (outcome.completed) {
            if (bitmap_.Format() == PixelFormat::Indexed8) paletteChanged_ = true;
            EndDecode(true);
            return bitmap_;
        }
    }
    bool finished = false;
    std::int64_t rowsDecoded = -1;  // -1: the bitmap has not been sized for this picture
    try {
        finished = DecodeWithLibjpeg(rowsDecoded);
    } catch (...) {
        KeepOnlyDecodedRows(rowsDecoded);
        EndDecode(false);
        throw;
    }
    if (!finished) KeepOnlyDecodedRows(rowsDecoded);
    EndDecode(finished);
    return bitmap_;
}

// The library decodes at full size, in colour for a colour JPEG, to 24 bits: it may only stand in
// for libjpeg when the settings ask for exactly that picture.
bool TJPEGImage::RunTimeLibraryMayDecode() const {
    return ijlEnabled_ && UsableIjl() != nullptr && scaleShift_ == 0 && !paletteOutput_ &&
           (!forceGray_ || data_->grayscale);
}

bool TJPEGImage::DecodeYuv420(YuvFrame& frame) const {
    // Every decode is offered to the run-time library first when it is in use. It answers in 24-bit
    // colour only, so such a frame goes the bitmap way (DecodedBitmap: the library, then libjpeg
    // for what it does not complete), and the codec converts the colour as for any bitmap.
    if (RunTimeLibraryMayDecode()) return false;
    const bool plainPicture =
        scaleShift_ == 0 && !forceGray_ && !paletteOutput_ && !fastDecode_ && blockSmoothing_;
    return plainPicture && jpeg::DecodeYuv420(data_->bytes, frame);
}

void TJPEGImage::TakeDecodedBitmap(Bitmap& bitmap) {
    (void)DecodedBitmap();
    std::swap(bitmap, bitmap_);
    hasBitmap_ = false;
    lastDecodeClean_ = false;
}

// The bitmap's pixels are reused from picture to picture (every row is overwritten), so what a
// failed or aborted decode did not reach is cleared: no row of an earlier frame shows through.
void TJPEGImage::KeepOnlyDecodedRows(std::int64_t rowsDecoded) {
    if (rowsDecoded < 0) {
        bitmap_.SetSize(0, 0);
        return;
    }
    for (std::int64_t y = rowsDecoded; y < bitmap_.Height(); ++y) {
        std::memset(bitmap_.Row(static_cast<int>(y)), 0, bitmap_.Stride());
    }
}

void TJPEGImage::EndDecode(bool finished) {
    if (onProgress_) onProgress_(ProgressStage::Ending, finished ? 100 : 0);
    if (paletteChanged_) {
        paletteChanged_ = false;
        Changed();
    }
}

std::int32_t TJPEGImage::Width() {
    if (hasBitmap_) return bitmap_.Width();
    const std::int64_t scale = std::int64_t{1} << scaleShift_;
    // libjpeg's scaled size: the full size divided by the scale, rounded up.
    return static_cast<std::int32_t>((data_->width + scale - 1) / scale);
}

std::int32_t TJPEGImage::Height() {
    if (hasBitmap_) return bitmap_.Height();
    const std::int64_t scale = std::int64_t{1} << scaleShift_;
    return static_cast<std::int32_t>((data_->height + scale - 1) / scale);
}

bool TJPEGImage::Empty() const { return data_->bytes.empty() && (!hasBitmap_ || bitmap_.Empty()); }

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

// A decode setting changed: a picture decoded from the bytes no longer matches, so the next
// request decodes again. A bitmap assigned without bytes is the only picture and stays.
void TJPEGImage::DropBitmapForNewSettings() {
    if (!data_->bytes.empty()) hasBitmap_ = false;
}

void TJPEGImage::SetForceGray(bool value) {
    if (value != forceGray_) DropBitmapForNewSettings();
    forceGray_ = value;
}
void TJPEGImage::SetFastDecode(bool value) {
    if (value != fastDecode_) DropBitmapForNewSettings();
    fastDecode_ = value;
}
void TJPEGImage::SetPaletteOutput(bool value) {
    if (value != paletteOutput_) DropBitmapForNewSettings();
    paletteOutput_ = value;
}
void TJPEGImage::SetShowProgressive(bool value) { showProgressive_ = value; }
void TJPEGImage::SetBlockSmoothing(bool value) {
    if (value != blockSmoothing_) DropBitmapForNewSettings();
    blockSmoothing_ = value;
}
void TJPEGImage::SetScaleShift(int shift) {
    if (shift < 0 || shift > 3) {
        throw EInvalidGraphicOperation("TJPEGImage.ScaleShift must be 0 to 3, not " + std::to_string(shift));
    }
    if (shift != scaleShift_) DropBitmapForNewSettings();
    scaleShift_ = shift;
}

void TJPEGImage::Assign(const Bitmap& bitmap) {
    data_ = std::make_shared<const TJPEGData>();
    bitmap_ = bitmap;
    hasBitmap_ = true;
    paletteChanged_ = false;
    Changed();
}

void TJPEGImage::Assign(const TJPEGImage& other) {
    if (&other == this) return;
    data_ = other.data_;
    hasBitmap_ = other.hasBitmap_;
    if (other.hasBitmap_) bitmap_ = other.bitmap_;
    Changed();
}

void TJPEGImage::AssignTo(Bitmap& bitmap) { bitmap = DecodedBitmap(); }

const std::vector<std::uint8_t>& TJPEGImage::JpegBytes() const { return data_->bytes; }

void TJPEGImage::Compress() {
    if (!data_->bytes.empty()) return;
    auto holder = std::make_shared<TJPEGData>();
    if (!hasBitmap_ || bitmap_.Empty()) {
        data_ = holder;
        return;
    }
    // The encoder takes 24-bit rows; an 8-bit picture goes through a 24-bit copy.
    Bitmap converted;
    const Bitmap* source = &bitmap_;
    if (bitmap_.Format() != PixelFormat::Bgr24) {
        converted.AssignAs24Bit(bitmap_);
        source = &converted;
    }
    if (CompressWithRunTimeLibrary(*source)) return;
    const std::function<bool(int)> report = [this](int percent) {
        return !onProgress_ || onProgress_(ProgressStage::Running, percent);
    };
    std::vector<JSAMPROW> rowPointers(static_cast<std::size_t>(source->Height()));
    for (int y = 0; y < source->Height(); ++y) {
        rowPointers[static_cast<std::size_t>(y)] = const_cast<JSAMPROW>(source->Row(y));
    }
    if (onProgress_) onProgress_(ProgressStage::Starting, 0);
    bool finished = false;
    {
        jpeg::Compressor session(holder->bytes, onProgress_ ? &report : nullptr);
        jpeg_compress_struct& cinfo = session.cinfo;
        cinfo.image_width = static_cast<JDIMENSION>(source->Width());
        cinfo.image_height = static_cast<JDIMENSION>(source->Height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        const bool gray = forceGray_;
        const bool progressive = progressiveFile_;
        const int quality = jpegQuality_;
        JSAMPARRAY rowArray = rowPointers.data();
        finished = jpeg::Guarded(session.errors, [&] {
            jpeg_set_defaults(&cinfo);
            jpeg_set_quality(&cinfo, quality, TRUE);
            if (gray) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
            if (progressive) jpeg_simple_progression(&cinfo);
            jpeg_start_compress(&cinfo, TRUE);
            while (cinfo.next_scanline < cinfo.image_height) {
                jpeg_write_scanlines(&cinfo, rowArray + cinfo.next_scanline,
                                     cinfo.image_height - cinfo.next_scanline);
            }
            jpeg_finish_compress(&cinfo);
        });
        if (!finished && session.errors.failure != jpeg::Failure::Aborted) {
            if (onProgress_) onProgress_(ProgressStage::Ending, 0);
            session.ThrowFailure();
        }
    }
    if (!finished) holder->bytes.clear();
    holder->width = source->Width();
    holder->height = source->Height();
    holder->grayscale = forceGray_;
    data_ = holder;
    if (onProgress_) onProgress_(ProgressStage::Ending, finished ? 100 : 0);
}

// The library writes baseline colour JPEGs only, so a gray or progressive request stays with
// libjpeg. It gets 24-bit rows: 8-bit rows would be taken as gray levels, not palette indices.
// What it returns must read as a single-scan colour JPEG of the bitmap's size before it replaces anything.
bool TJPEGImage::CompressWithRunTimeLibrary(const Bitmap& bgr24) {
    const IjlEntryPoints* ijl = UsableIjl();
    if (!ijlEnabled_ || ijl == nullptr || forceGray_ || progressiveFile_) return false;
    try {
        auto holder = std::make_shared<TJPEGData>();
        if (!jpeg::TryIjlEncode(*ijl, bgr24, jpegQuality_, holder->bytes)) return false;
        if (ReadHeader(*holder) || holder->width != bgr24.Width() || holder->height != bgr24.Height() ||
            holder->components != 3) {
            return false;
        }
        data_ = holder;
        CountIjlCompletion(false);
        return true;
    } catch (...) {
        return false;
    }
}

void TJPEGImage::SaveToStream(std::ostream& stream) {
    Compress();
    const auto& bytes = data_->bytes;
    if (!stream.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()))) {
        throw EWriteError("TJPEGImage.SaveToStream: write failed");
    }
}

void TJPEGImage::SaveToFile(const std::filesystem::path& fileName) {
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw EFOpenError(fileName.string());
    SaveToStream(file);
    file.close();
    if (!file) throw EWriteError("TJPEGImage.SaveToFile: writing " + fileName.string() + " failed");
}

}  // namespace camvex
