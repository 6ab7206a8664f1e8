// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JPEG held as its quantised DCT coefficients, and the three conversions the source-preserving
// writer builds on: coefficients of an MCU-aligned region to baseline JPEG bytes, such a region to
// pixels, and pixels back to JPEG bytes with the source's own quantisation and sampling.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "bitmap/Bitmap.h"
#include "jpeg/JpegSession.h"
#include "sourcejpeg/BlockGeometry.h"

namespace camvex::sourcejpeg {

// Why a frame cannot keep its source coefficients (None: it can).
enum class Fallback {
    None,
    Cmyk,              // CMYK or YCCK source
    ColourSpace,       // any other colour space than gray or YCbCr
    Arithmetic,        // arithmetic entropy coding
    Precision,         // not 8 bits per sample
    Sampling,          // sampling ratios the block grid cannot follow (fractional, or too many blocks)
    SizeMismatch,      // differs in size from the video's first frame
    SamplingMismatch,  // differs in sampling from the video's first frame
    GrayAmongColour,   // a gray frame in a colour video
    ColourAmongGray,   // a colour frame in a gray video
    DamagedData,       // the decoder had to fill in corrupt or missing data
};

// The text a manifest gives the reason ("" for None).
[[nodiscard]] std::string_view FallbackText(Fallback reason);

// A region of whole MCUs: columns [left, right), rows [top, bottom).
struct McuRegion {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const McuRegion&, const McuRegion&) = default;
};

class CoefficientImage {
public:
    // Reads the header of the bytes, which must outlive this object. Throws EJPEG for a stream
    // that is no JPEG or is larger than a Bitmap may be.
    CoefficientImage(const std::uint8_t* data, std::size_t sizeBytes);

    // What keeps this stream off the coefficient path, judged from its header alone.
    [[nodiscard]] Fallback HeaderFallback() const;
    // Reads every coefficient (all scans of a progressive stream). Throws EJPEG.
    void ReadCoefficients();

    [[nodiscard]] const BlockLayout& Layout() const { return layout_; }
    [[nodiscard]] bool Gray() const { return layout_.components.size() == 1; }
    [[nodiscard]] bool Damaged() const { return session_.errors.corruptData; }
    // Whether the coefficients can be written again as they are: every one fits the coding of
    // 8-bit samples (AC within +-1023, DC within -1024..1023) and no quantisation divisor is 0.
    // Corrupt streams can decode to values no Huffman table codes; decoders accept zero divisors.
    [[nodiscard]] bool CodableAsBaseline();
    [[nodiscard]] jpeg_decompress_struct& Info() { return session_.cinfo; }
    // Row `row` of component `component`'s blocks (valid after ReadCoefficients).
    [[nodiscard]] JBLOCKROW BlockRow(int component, int row);
    [[nodiscard]] jvirt_barray_ptr* Arrays() { return arrays_; }
    // The quantisation table of the component: the one its coefficients were read with, or
    // before ReadCoefficients the one the header assigns it (null when the header defines none).
    [[nodiscard]] const JQUANT_TBL* QuantTable(int component) const;

private:
    jpeg::Decompressor session_;
    BlockLayout layout_;
    jvirt_barray_ptr* arrays_ = nullptr;
    std::vector<std::vector<JBLOCKROW>> rows_;  // per component, every block row
};

// The region's coefficients as a baseline JPEG with the standard Huffman tables and the source's
// quantisation tables and sampling; with restartEveryRow a restart marker ends every MCU row.
[[nodiscard]] std::vector<std::uint8_t> WriteRegion(CoefficientImage& source, const McuRegion& region,
                                                    bool restartEveryRow);

// Copies `count` blocks of the region's block row `row` of component `component` to `target`.
using RegionRowCopier = std::function<void(int component, int row, JBLOCKROW target, int count)>;

// The same for blocks that come from elsewhere: `header` gives only the tables and layout (its
// coefficients need not have been read).
[[nodiscard]] std::vector<std::uint8_t> WriteRegion(CoefficientImage& header, const McuRegion& region,
                                                    bool restartEveryRow, const RegionRowCopier& rows);

// The region decoded to 24-bit pixels, exactly as a decoder of the whole picture gives them
// wherever the region has one MCU of the picture around it.
[[nodiscard]] Bitmap DecodeRegion(CoefficientImage& source, const McuRegion& region);
[[nodiscard]] Bitmap DecodeRegion(CoefficientImage& header, const McuRegion& region,
                                  const RegionRowCopier& rows);

// A JPEG decoded to 24-bit pixels with the library's defaults.
[[nodiscard]] Bitmap DecodeJpegPixels(const std::vector<std::uint8_t>& bytes);

// Pixels [x, x + width) x [y, y + height) of the bitmap as a JPEG with the source's quantisation
// tables and sampling (gray for a gray source).
[[nodiscard]] std::vector<std::uint8_t> EncodeLikeSource(CoefficientImage& source, const Bitmap& pixels,
                                                         int x, int y, int width, int height);

}  // namespace camvex::sourcejpeg
