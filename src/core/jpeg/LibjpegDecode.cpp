// SPDX-License-Identifier: GPL-3.0-or-later
// TJPEGImage's decode by libjpeg: the output the settings ask for, the bitmap sized for it, the rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/Bitmap.h"
#include "jpeg/JpegSession.h"
#include "jpeg/TJPEGImage.h"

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

}  // namespace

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
        ChooseColours();
        ChoosePasses();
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

    // The colours of the output: 24-bit BGR, or a palette (gray, or quantised on request), or CMYK
    // rows turned into BGR here.
    void ChooseColours() {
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
    }

    // Speed over quality when asked for, and whether a progressive JPEG is shown pass by pass.
    void ChoosePasses() {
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

}  // namespace camvex
