// SPDX-License-Identifier: GPL-3.0-or-later
#include "sourcejpeg/CoefficientJpeg.h"

#include <algorithm>
#include <cstring>

#include "base/Errors.h"
#include "jpeg/TJPEGImage.h"
#include "sourcejpeg/BgrInput.h"

namespace camvex::sourcejpeg {
namespace {

// The library's limit on blocks in one MCU of an interleaved scan.
constexpr int kMaxBlocksInMcu = 10;

// Rounds up to a multiple of step: RoundUp(7, 2) = 8.
int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

std::string_view FallbackText(Fallback reason) {
    switch (reason) {
        case Fallback::None:
            return "";
        case Fallback::Cmyk:
            return "CMYK source";
        case Fallback::ColourSpace:
            return "source colour space is neither gray nor YCbCr";
        case Fallback::Arithmetic:
            return "arithmetic-coded source";
        case Fallback::Precision:
            return "source is not 8 bits per sample";
        case Fallback::Sampling:
            return "source sampling does not fit the block grid";
        case Fallback::SizeMismatch:
            return "size differs from the first frame";
        case Fallback::SamplingMismatch:
            return "sampling differs from the first frame";
        case Fallback::GrayAmongColour:
            return "gray frame in a colour video";
        case Fallback::ColourAmongGray:
            return "colour frame in a gray video";
        case Fallback::DamagedData:
            return "damaged source data";
    }
    // Reached only for a value outside the listed enumerators, since the switch returns for each
    // of them.
    return "unknown";
}

CoefficientImage::CoefficientImage(const std::uint8_t* data, std::size_t sizeBytes)
    : session_(data, sizeBytes, nullptr) {
    jpeg_decompress_struct& cinfo = session_.cinfo;
    // Only the header is read here; the coefficients wait for ReadCoefficients.
    if (!jpeg::Guarded(session_.errors, [&] { jpeg_read_header(&cinfo, TRUE); })) session_.ThrowFailure();
    // Kept 64-bit until WithinLimits accepts them, so the narrowing to int in layout_ cannot wrap.
    const auto width = static_cast<std::int64_t>(cinfo.image_width);
    const auto height = static_cast<std::int64_t>(cinfo.image_height);
    if (!Bitmap::WithinLimits(width, height)) {
        throw EJPEG(-1, "JPEG image of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels exceeds the supported size");
    }
    layout_.width = static_cast<int>(width);
    layout_.height = static_cast<int>(height);
    // A single component forms one-block MCUs whatever its factors say; 1 x 1 describes its grid.
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (cinfo.num_components == 1) {
            layout_.components.push_back({1, 1});
        } else {
            layout_.components.push_back(
                {cinfo.comp_info[c].h_samp_factor, cinfo.comp_info[c].v_samp_factor});
        }
    }
}

Fallback CoefficientImage::HeaderFallback() const {
    const jpeg_decompress_struct& cinfo = session_.cinfo;
    // The order of tests decides which reason is reported: a four-component YCCK stream gives
    // Cmyk, not ColourSpace.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return Fallback::Cmyk;
    // Only gray with one component or YCbCr with three pass; a three-component RGB stream gives
    // ColourSpace.
    if (!(cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1) &&
        !(cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3)) {
        return Fallback::ColourSpace;
    }
    if (cinfo.arith_code) return Fallback::Arithmetic;
    if (cinfo.data_precision != 8) return Fallback::Precision;
    const int maxH = layout_.MaxHorizontal();
    const int maxV = layout_.MaxVertical();
    int blocksInMcu = 0;
    for (const ComponentSampling& c : layout_.components) {
        // Each factor must divide the largest: 4:2:0 (2x2, 1x1, 1x1) passes, while factors 3 and 2
        // leave 3 % 2 != 0. The factor < 1 test comes first so the modulo never sees zero.
        if (c.horizontal < 1 || c.vertical < 1 || maxH % c.horizontal != 0 || maxV % c.vertical != 0) {
            return Fallback::Sampling;
        }
        // 4:2:0 needs 4 + 1 + 1 = 6 blocks per MCU; 2x2 in all three components needs 12, which
        // exceeds the limit. A gray image always counts 1, since its layout is 1x1.
        blocksInMcu += c.horizontal * c.vertical;
    }
    if (blocksInMcu > kMaxBlocksInMcu) return Fallback::Sampling;
    return Fallback::None;
}

// Needs the header the constructor read; afterwards BlockRow, Arrays and CodableAsBaseline's range
// pass have data to work on.
void CoefficientImage::ReadCoefficients() {
    jpeg_decompress_struct& cinfo = session_.cinfo;
    jvirt_barray_ptr* arrays = nullptr;
    if (!jpeg::Guarded(session_.errors, [&] { arrays = jpeg_read_coefficients(&cinfo); })) {
        session_.ThrowFailure();
    }
    arrays_ = arrays;
    // The arrays lie in memory whole (the library has no backing store), so row pointers stay valid.
    rows_.assign(layout_.components.size(), {});
    for (int c = 0; c < static_cast<int>(layout_.components.size()); ++c) {
        rows_[c].resize(static_cast<std::size_t>(layout_.HeightInBlocks(c)));
        std::vector<JBLOCKROW>& rows = rows_[c];
        // Each row is fetched one at a time, writable, and only its first-block pointer is kept,
        // so rows_[c][r] addresses block row r of component c directly.
        const bool accessed = jpeg::Guarded(session_.errors, [&] {
            for (std::size_t r = 0; r < rows.size(); ++r) {
                rows[r] = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                           static_cast<JDIMENSION>(r), 1, TRUE)[0];
            }
        });
        if (!accessed) session_.ThrowFailure();
    }
}

// No bounds check: component and row must lie within the layout, and before ReadCoefficients rows_
// is empty.
JBLOCKROW CoefficientImage::BlockRow(int component, int row) { return rows_[component][row]; }

const JQUANT_TBL* CoefficientImage::QuantTable(int component) const {
    const jpeg_component_info& info = session_.cinfo.comp_info[component];
    if (info.quant_table != nullptr) return info.quant_table;
    const int slot = info.quant_tbl_no;
    // The table comes from session_ and lives as long as this image; a slot outside the library's
    // table range yields null instead of indexing past the array.
    return slot >= 0 && slot < NUM_QUANT_TBLS ? session_.cinfo.quant_tbl_ptrs[slot] : nullptr;
}

// Two passes: the first rejects a component without a table or with a zero divisor, the second
// checks the coefficients' ranges, so that pass needs ReadCoefficients to have run.
bool CoefficientImage::CodableAsBaseline() {
    // A zero divisor (which decoders accept) would make the encoder divide by zero.
    for (int c = 0; c < static_cast<int>(layout_.components.size()); ++c) {
        const JQUANT_TBL* table = session_.cinfo.comp_info[c].quant_table;
        if (table == nullptr) return false;
        for (const UINT16 divisor : table->quantval) {
            if (divisor == 0) return false;
        }
    }
    constexpr unsigned kAcLimit = 1023;
    for (int c = 0; c < static_cast<int>(layout_.components.size()); ++c) {
        const int width = layout_.WidthInBlocks(c);
        for (const JBLOCKROW row : rows_[c]) {
            for (int column = 0; column < width; ++column) {
                const JCOEF* block = row[column];
                unsigned outside = 0;
                // Adding 1023 and casting to unsigned maps -1023..1023 onto 0..2046 and wraps
                // anything lower to a huge value, so one compare per coefficient flags any block
                // with a value outside +-1023. For -1024, the sum -1 becomes the largest unsigned
                // value.
                for (int k = 0; k < DCTSIZE2; ++k)
                    outside |= static_cast<unsigned>(block[k] + kAcLimit) > 2 * kAcLimit;
                // Only a flagged block gets the exact tests below, where DC may also be -1024
                // while each AC value keeps the +-1023 bound.
                if (outside == 0) continue;
                if (block[0] < -1024 || block[0] > 1023) return false;
                for (int k = 1; k < DCTSIZE2; ++k) {
                    if (static_cast<unsigned>(block[k] + kAcLimit) > 2 * kAcLimit) return false;
                }
            }
        }
    }
    return true;
}

namespace {

// `rows` null: the blocks come from the image's own coefficients.
std::vector<std::uint8_t> WriteRegionFrom(CoefficientImage& source, const McuRegion& region,
                                          bool restartEveryRow, const RegionRowCopier* rows) {
    const BlockLayout& layout = source.Layout();
    // Pixel bounds of the region, with the last column and row cut at the picture edge: MCUs of 16
    // x 16 in a 100 x 60 picture with region {2, 0, 7, 4} give left 32, width min(100, 112) - 32 =
    // 68 and height 60.
    const int left = region.left * layout.McuWidth();
    const int top = region.top * layout.McuHeight();
    const int width = std::min(layout.width, region.right * layout.McuWidth()) - left;
    const int height = std::min(layout.height, region.bottom * layout.McuHeight()) - top;
    BlockLayout regionLayout = layout;
    regionLayout.width = width;
    regionLayout.height = height;
    // For the whole picture with the source's own blocks, the source arrays are written directly
    // with no copy.
    const bool whole =
        region.left == 0 && region.top == 0 && width == layout.width && height == layout.height;

    std::vector<std::uint8_t> output;
    jpeg::Compressor session(output, nullptr);
    jpeg_compress_struct& cinfo = session.cinfo;
    jpeg_decompress_struct& sourceInfo = source.Info();
    const int componentCount = static_cast<int>(layout.components.size());
    std::vector<jvirt_barray_ptr> arrays(static_cast<std::size_t>(componentCount));
    std::vector<int> widthInBlocks(arrays.size());
    std::vector<int> heightInBlocks(arrays.size());
    for (int c = 0; c < componentCount; ++c) {
        widthInBlocks[c] = regionLayout.WidthInBlocks(c);
        heightInBlocks[c] = regionLayout.HeightInBlocks(c);
    }
    // With a copier the header image's coefficients may never have been read, so its arrays are
    // not touched.
    jvirt_barray_ptr* sourceArrays = rows == nullptr ? source.Arrays() : nullptr;

    const bool written = jpeg::Guarded(session.errors, [&] {
        // Takes over the source's quantisation tables and component settings; the size is then set
        // for the region, and the factors come from the layout, which for a gray source replaces
        // the header's factors with 1 x 1.
        jpeg_copy_critical_parameters(&sourceInfo, &cinfo);
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        for (int c = 0; c < componentCount; ++c) {
            cinfo.comp_info[c].h_samp_factor = layout.components[c].horizontal;
            cinfo.comp_info[c].v_samp_factor = layout.components[c].vertical;
        }
        cinfo.restart_interval = 0;
        // With no explicit interval, one restart row puts a marker after every MCU row.
        cinfo.restart_in_rows = restartEveryRow ? 1 : 0;
        if (whole && sourceArrays != nullptr) {
            jpeg_write_coefficients(&cinfo, sourceArrays);
        } else {
            for (int c = 0; c < componentCount; ++c) {
                const int vertical = layout.components[c].vertical;
                // Rows and columns are rounded up to whole MCUs (7 blocks at h 2 become 8) and
                // pre-zeroed. They are requested before jpeg_write_coefficients, filled after it
                // and consumed by jpeg_finish_compress, which is the order the library's virtual
                // arrays need.
                arrays[c] = (*cinfo.mem->request_virt_barray)(
                    reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                    static_cast<JDIMENSION>(RoundUp(widthInBlocks[c], layout.components[c].horizontal)),
                    static_cast<JDIMENSION>(RoundUp(heightInBlocks[c], vertical)),
                    static_cast<JDIMENSION>(vertical));
            }
            jpeg_write_coefficients(&cinfo, arrays.data());
            for (int c = 0; c < componentCount; ++c) {
                // The region's first block for this component: region.left 2 is luma column 4
                // under h 2 and chroma column 2 under h 1.
                const int firstColumn = region.left * layout.components[c].horizontal;
                const int firstRow = region.top * layout.components[c].vertical;
                for (int r = 0; r < heightInBlocks[c]; ++r) {
                    JBLOCKROW target =
                        (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                         static_cast<JDIMENSION>(r), 1, TRUE)[0];
                    if (rows != nullptr) {
                        (*rows)(c, r, target, widthInBlocks[c]);
                    } else {
                        // Only widthInBlocks blocks are copied per row; the rounded-up padding
                        // blocks keep their pre-zeroed contents.
                        std::memcpy(target, source.BlockRow(c, firstRow + r) + firstColumn,
                                    static_cast<std::size_t>(widthInBlocks[c]) * sizeof(JBLOCK));
                    }
                }
            }
        }
        jpeg_finish_compress(&cinfo);
    });
    // A library error anywhere in the lambda discards the partial output.
    if (!written) session.ThrowFailure();
    return output;
}

}  // namespace

std::vector<std::uint8_t> WriteRegion(CoefficientImage& source, const McuRegion& region,
                                      bool restartEveryRow) {
    return WriteRegionFrom(source, region, restartEveryRow, nullptr);
}

std::vector<std::uint8_t> WriteRegion(CoefficientImage& header, const McuRegion& region, bool restartEveryRow,
                                      const RegionRowCopier& rows) {
    return WriteRegionFrom(header, region, restartEveryRow, &rows);
}

Bitmap DecodeRegion(CoefficientImage& source, const McuRegion& region) {
    // The region is re-encoded as baseline without restarts and then decoded, so its pixels come
    // from the same coefficients and tables.
    return DecodeJpegPixels(WriteRegion(source, region, false));
}

Bitmap DecodeRegion(CoefficientImage& header, const McuRegion& region, const RegionRowCopier& rows) {
    return DecodeJpegPixels(WriteRegion(header, region, false, rows));
}

Bitmap DecodeJpegPixels(const std::vector<std::uint8_t>& bytes) {
    jpeg::Decompressor session(bytes.data(), bytes.size(), nullptr);
    jpeg_decompress_struct& cinfo = session.cinfo;
    if (!jpeg::Guarded(session.errors, [&] { jpeg_read_header(&cinfo, TRUE); })) session.ThrowFailure();
    // The bitmap is sized from the header before decompression, and each output scanline is
    // decoded straight into its row.
    Bitmap pixels(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                  PixelFormat::Bgr24);
    const bool decoded = jpeg::Guarded(session.errors, [&] {
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.Row(static_cast<int>(cinfo.output_scanline));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    });
    if (!decoded) session.ThrowFailure();
    return pixels;
}

// x, y, width and height must lie inside the bitmap, whose rows are read as 3 bytes per pixel
// starting at byte 3 * x.
std::vector<std::uint8_t> EncodeLikeSource(CoefficientImage& source, const Bitmap& pixels, int x, int y,
                                           int width, int height) {
    const BlockLayout& layout = source.Layout();
    std::vector<std::uint8_t> output;
    jpeg::Compressor session(output, nullptr);
    jpeg_compress_struct& cinfo = session.cinfo;
    const int componentCount = static_cast<int>(layout.components.size());
    for (int c = 0; c < componentCount; ++c) {
        // Checked before compression starts, so a source without a table fails with a plain
        // Exception and nothing is encoded.
        if (source.QuantTable(c) == nullptr)
            throw Exception("EncodeLikeSource: the source has no quantisation table");
    }
    const bool written = jpeg::Guarded(session.errors, [&] {
        SetBgrInput(cinfo, width, height);
        // jpeg_set_colorspace resets every component's settings, including sampling, so the
        // source's factors and tables are assigned after it.
        jpeg_set_colorspace(&cinfo, componentCount == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
        // Each component gets the table its coefficients were quantised with, as the decoder saved it.
        for (int c = 0; c < componentCount; ++c) {
            cinfo.comp_info[c].h_samp_factor = layout.components[c].horizontal;
            cinfo.comp_info[c].v_samp_factor = layout.components[c].vertical;
            // Defaults fill only slots 0 and 1, so a third YCbCr component finds slot 2 empty and
            // it is allocated here.
            if (cinfo.quant_tbl_ptrs[c] == nullptr) {
                cinfo.quant_tbl_ptrs[c] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&cinfo));
            }
            const JQUANT_TBL* table = source.QuantTable(c);
            std::memcpy(cinfo.quant_tbl_ptrs[c]->quantval, table->quantval, sizeof table->quantval);
            // Component c uses slot c, so two chroma components whose source tables differ each
            // keep their own.
            cinfo.comp_info[c].quant_tbl_no = c;
        }
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // The row type the library takes is non-const, hence the cast; each scanline starts at
            // row y + next_scanline, byte 3 * x.
            auto row = const_cast<JSAMPROW>(pixels.Row(y + static_cast<int>(cinfo.next_scanline)) + 3 * x);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    if (!written) session.ThrowFailure();
    return output;
}

}  // namespace camvex::sourcejpeg
