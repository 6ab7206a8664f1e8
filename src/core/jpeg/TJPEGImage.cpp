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

constexpr int kPaletteColours = 236;

std::string ColourSpaceName(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_CMYK:
            return "CMYK";
        case JCS_YCCK:
            return "YCCK";
        default:
            return "#" + std::to_string(static_cast<int>(space));
    }
}

// Refuses what the decoder cannot turn into a sane Bitmap, before anything is allocated.
void CheckDecodable(const jpeg_decompress_struct& cinfo) {
    const auto width = static_cast<std::int64_t>(cinfo.image_width);
    const auto height = static_cast<std::int64_t>(cinfo.image_height);
    if (!Bitmap::WithinLimits(width, height)) {
        throw EJPEG(-1, "TJPEGImage: JPEG image of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels exceeds the supported size (" +
                            std::to_string(Bitmap::kMaxSide) + " pixels a side, " +
                            std::to_string(Bitmap::kMaxPixels / 1'000'000) + " megapixels)");
    }
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            return;
        case JCS_CMYK:
        case JCS_YCCK:
            if (cinfo.num_components == 4) return;
            [[fallthrough]];
        default:
            throw EJPEG(-1, "TJPEGImage: JPEG colour space " + ColourSpaceName(cinfo.jpeg_color_space) +
                                " is not supported");
    }
}

// Printing inks as screen colours: ink c of 255 leaves none of the red, k of 255 none of anything.
// An Adobe marker means inverted samples (255 = no ink), as that maker's programs write them.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t width, bool inverted) {
    const auto share = [](unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); };
    for (std::size_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned flip = inverted ? 0 : 255;
        const unsigned c = cmyk[0] ^ flip;  // light left after each ink
        const unsigned m = cmyk[1] ^ flip;
        const unsigned y = cmyk[2] ^ flip;
        const unsigned k = cmyk[3] ^ flip;
        bgr[0] = share(y, k);
        bgr[1] = share(m, k);
        bgr[2] = share(c, k);
    }
}

// The quantiser's colour map as the bitmap's palette (gray maps have one component).
void TakePalette(const jpeg_decompress_struct& cinfo, Bitmap& bitmap) {
    auto& palette = bitmap.Palette();
    palette.assign(static_cast<std::size_t>(cinfo.actual_number_of_colors), PaletteEntry{});
    if (cinfo.colormap == nullptr) return;
    const bool gray = cinfo.out_color_components == 1;
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
        PaletteEntry& entry = palette[static_cast<std::size_t>(i)];
        entry.red = cinfo.colormap[0][i];
        entry.green = gray ? entry.red : cinfo.colormap[1][i];
        entry.blue = gray ? entry.red : cinfo.colormap[2][i];
    }
}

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

EJPEG::EJPEG(int messageCode)
    : EInvalidGraphic(FormatMessage("JPEG error #%d", std::to_string(messageCode))),
      messageCode_(messageCode) {}

EJPEG::EJPEG(int messageCode, const std::string& message)
    : EInvalidGraphic(message), messageCode_(messageCode) {}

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

// One decode by libjpeg in its steps: the output the settings ask for, the bitmap sized for it,
// then the rows, in one pass or (a progressive JPEG shown while it builds up) pass by pass.
// `rowsDecoded` says how far the bitmap holds the picture when a step fails: -1 before it is
// sized. Library calls run through Guard; the frames between its setjmp and the library hold no
// object with a destructor.
class TJPEGImage::LibjpegDecode {
public:
    LibjpegDecode(TJPEGImage& image, std::int64_t& rowsDecoded)
        : image_(image),
          rowsDecoded_(rowsDecoded),
          report_([&image](int percent) {
              return !image.onProgress_ || image.onProgress_(ProgressStage::Running, percent);
          }),
          session_(image.data_->bytes.data(), image.data_->bytes.size(),
                   image.onProgress_ ? &report_ : nullptr),
          cinfo_(session_.cinfo) {}

    // False when a progress handler stopped the decode; throws on failures.
    bool Run() {
        if (!Guard([&] { jpeg_read_header(&cinfo_, TRUE); })) return false;
        CheckDecodable(cinfo_);
        ChooseOutput();
        if (image_.onProgress_ && !image_.onProgress_(ProgressStage::Starting, 0)) return false;
        if (!Guard([&] { jpeg_start_decompress(&cinfo_); })) return false;
        SizeBitmap();
        if (!(buffered_ ? ReadPassByPass() : ReadInOnePass())) return false;
        if (!Guard([&] { jpeg_finish_decompress(&cinfo_); })) return false;
        image_.lastDecodeClean_ = !session_.errors.corruptData;
        return true;
    }

private:
    // Runs a library call; false when a progress handler stopped the decode, throws on failures.
    template <class Call>
    bool Guard(Call&& call) {
        if (jpeg::Guarded(session_.errors, call)) return true;
        if (rowsDecoded_ >= 0 && !wholePassDone_) rowsDecoded_ = cinfo_.output_scanline;
        if (session_.errors.failure != jpeg::Failure::Aborted) session_.ThrowFailure();
        return false;
    }

    void ChooseOutput() {
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = 1u << image_.scaleShift_;
        cinfo_.do_block_smoothing = image_.blockSmoothing_ ? TRUE : FALSE;
        // Four inks: libjpeg gives CMYK (from YCCK too), which becomes 24-bit colour row by row,
        // whatever the gray and palette settings (libjpeg quantises no inks).
        inks_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        if (inks_) cinfo_.out_color_space = JCS_CMYK;
        if (image_.forceGray_ && !inks_) cinfo_.out_color_space = JCS_GRAYSCALE;
        const bool gray = cinfo_.out_color_space == JCS_GRAYSCALE;
        indexed_ = (image_.paletteOutput_ && !inks_) || gray;
        if (inks_) {
            inkRow_.resize(static_cast<std::size_t>(cinfo_.image_width) * 4);
        } else if (indexed_) {
            // The two-pass quantiser works in RGB order; its map becomes the palette.
            if (!gray) cinfo_.out_color_space = JCS_RGB;
            cinfo_.quantize_colors = TRUE;
            cinfo_.desired_number_of_colors = kPaletteColours;
        } else {
            cinfo_.out_color_space = JCS_EXT_BGR;
        }
        if (image_.fastDecode_) {
            cinfo_.dct_method = JDCT_IFAST;
            cinfo_.dither_mode = JDITHER_ORDERED;
            cinfo_.two_pass_quantize = FALSE;
        }
        finalDctMethod_ = cinfo_.dct_method;
        finalDither_ = cinfo_.dither_mode;
        finalTwoPass_ = cinfo_.two_pass_quantize != 0;
        buffered_ = image_.showProgressive_ && !inks_ && jpeg_has_multiple_scans(&cinfo_);
        if (buffered_) {
            // Intermediate passes go fast; the final pass gets the requested quality.
            cinfo_.buffered_image = TRUE;
            cinfo_.dct_method = JDCT_IFAST;
            cinfo_.dither_mode = JDITHER_ORDERED;
            cinfo_.two_pass_quantize = FALSE;
            cinfo_.enable_2pass_quant = finalTwoPass_ ? TRUE : FALSE;
        }
    }

    // The bitmap's memory is kept when the picture has its size and format; libjpeg writes
    // straight into its rows.
    void SizeBitmap() {
        Bitmap& bitmap = image_.bitmap_;
        const PixelFormat format = indexed_ ? PixelFormat::Indexed8 : PixelFormat::Bgr24;
        const auto width = static_cast<int>(cinfo_.output_width);
        const auto height = static_cast<int>(cinfo_.output_height);
        if (bitmap.Format() != format || bitmap.Width() != width || bitmap.Height() != height) {
            bitmap.SetSize(0, 0);
            bitmap.SetPixelFormat(format);
            bitmap.SetSize(width, height);
        }
        if (!indexed_) bitmap.Palette().clear();
        rowsDecoded_ = 0;
        std::vector<std::uint8_t*>& rows = image_.rowPointers_;
        rows.resize(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = bitmap.Row(y);
    }

    bool ReadAllRows() {
        JSAMPARRAY rows = image_.rowPointers_.data();
        jpeg_decompress_struct& cinfo = cinfo_;
        if (inks_) {
            JSAMPROW inks = inkRow_.data();
            const bool inverted = cinfo.saw_Adobe_marker != 0;
            return Guard([&cinfo, rows, inks, inverted] {
                while (cinfo.output_scanline < cinfo.output_height) {
                    std::uint8_t* target = rows[cinfo.output_scanline];
                    JSAMPROW inkRow = inks;
                    if (jpeg_read_scanlines(&cinfo, &inkRow, 1) != 1) break;
                    CmykRowToBgr(inks, target, cinfo.output_width, inverted);
                }
            });
        }
        return Guard([&cinfo, rows] {
            while (cinfo.output_scanline < cinfo.output_height) {
                jpeg_read_scanlines(&cinfo, rows + cinfo.output_scanline,
                                    cinfo.output_height - cinfo.output_scanline);
            }
        });
    }

    bool ReadInOnePass() {
        if (indexed_) {
            TakePalette(cinfo_, image_.bitmap_);
            image_.paletteChanged_ = true;
        }
        if (!ReadAllRows()) return false;
        rowsDecoded_ = cinfo_.output_height;
        return true;
    }

    // One output pass of a buffered decode: the whole picture as far as the scans read so far go.
    bool OutputPass() {
        if (!Guard([&] { jpeg_start_output(&cinfo_, cinfo_.input_scan_number); })) return false;
        if (indexed_ && !paletteTaken_) {
            TakePalette(cinfo_, image_.bitmap_);
            paletteTaken_ = image_.paletteChanged_ = true;
        }
        if (!ReadAllRows()) return false;
        wholePassDone_ = true;
        rowsDecoded_ = cinfo_.output_height;
        return Guard([&] { jpeg_finish_output(&cinfo_); });
    }

    bool ReadPassByPass() {
        while (!jpeg_input_complete(&cinfo_)) {
            if (cinfo_.input_scan_number > jpeg::kMaxScans) jpeg::ThrowTooManyScans();
            if (!OutputPass()) return false;
            if (image_.onProgress_ && !image_.onProgress_(ProgressStage::Running, 100)) return false;
        }
        cinfo_.dct_method = finalDctMethod_;
        cinfo_.dither_mode = finalDither_;
        if (finalTwoPass_) {
            // The final pass quantises with a new map: take that one as the palette.
            cinfo_.two_pass_quantize = TRUE;
            cinfo_.colormap = nullptr;
            paletteTaken_ = false;
        }
        return OutputPass();
    }

    TJPEGImage& image_;
    std::int64_t& rowsDecoded_;
    const std::function<bool(int)> report_;  // before the session, which points to it
    jpeg::Decompressor session_;
    jpeg_decompress_struct& cinfo_;
    bool indexed_ = false;
    bool inks_ = false;                 // CMYK or YCCK: rows come through inkRow_
    std::vector<std::uint8_t> inkRow_;  // one row of four samples a pixel
    bool buffered_ = false;
    bool wholePassDone_ = false;
    bool paletteTaken_ = false;
    J_DCT_METHOD finalDctMethod_ = JDCT_ISLOW;
    J_DITHER_MODE finalDither_ = JDITHER_NONE;
    bool finalTwoPass_ = false;
};

bool TJPEGImage::DecodeWithLibjpeg(std::int64_t& rowsDecoded) {
    return LibjpegDecode(*this, rowsDecoded).Run();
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
